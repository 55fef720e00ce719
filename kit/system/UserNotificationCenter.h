#pragma once
#include "kit/system/UserNotification.h"
#include "kit/system/UserNotificationCenterDelegate.h"

#include <vector>

namespace kit {

// The notification centre. There is no system notification service here: notifications reach
// it only through deliver...() (a test, or the messaging service), and "presenting" one records
// it with the options the delegate chose. Main thread only.
class UserNotificationCenter final {
public:
    [[nodiscard]] static UserNotificationCenter& current();

    // Not owned; the application delegate outlives the centre's use.
    void setDelegate(UserNotificationCenterDelegate* delegate) { delegateRef = delegate; }
    [[nodiscard]] UserNotificationCenterDelegate* delegate() const { return delegateRef; }

    // A notification arriving in the foreground: asks the delegate, then presents it with the
    // options it returns (without a delegate it is not presented).
    void deliverForegroundNotification(const UserNotification& notification);
    // The user answered a notification: hands it to the delegate.
    void deliverResponse(const NotificationResponse& response);

    struct Presented {
        UserNotification notification;
        int options = 0;
    };
    [[nodiscard]] const std::vector<Presented>& presentedNotifications() const { return presented; }
    // Responses whose completion the delegate has called.
    [[nodiscard]] int completedResponses() const { return responsesCompleted; }

    // The application icon's badge and the local notifications waiting to fire.
    void setBadgeNumber(int number) { badge = number; }
    [[nodiscard]] int badgeNumber() const { return badge; }
    void addPendingLocalNotification(const UserNotification& notification) { pending.push_back(notification); }
    [[nodiscard]] const std::vector<UserNotification>& pendingLocalNotifications() const { return pending; }
    void cancelAllLocalNotifications() { pending.clear(); }

    // Forgets the delegate and everything recorded.
    void resetForTesting();

private:
    UserNotificationCenter() = default;

    UserNotificationCenterDelegate* delegateRef = nullptr;
    std::vector<Presented> presented;
    std::vector<UserNotification> pending;
    int responsesCompleted = 0;
    int badge = 0;
};

} // namespace kit
