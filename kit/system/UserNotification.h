#pragma once
#include <QString>
#include <QVariantMap>
#include <memory>

namespace kit {

// What caused a notification to be delivered. A push trigger (or a subclass of it) marks a
// remote notification; a notification without trigger counts as not pushed.
class NotificationTrigger {
public:
    virtual ~NotificationTrigger() = default;
};

class PushNotificationTrigger : public NotificationTrigger {};

class TimeIntervalNotificationTrigger : public NotificationTrigger {
public:
    explicit TimeIntervalNotificationTrigger(double seconds = 0) : interval(seconds) {}
    [[nodiscard]] double timeInterval() const { return interval; }

private:
    double interval;
};

// A delivered notification: its request's identifier, the content's user info and the trigger.
struct UserNotification final {
    QString identifier;
    QVariantMap userInfo;
    std::shared_ptr<const NotificationTrigger> trigger;

    [[nodiscard]] bool isPush() const
    {
        return dynamic_cast<const PushNotificationTrigger*>(trigger.get()) != nullptr;
    }
};

// The user's answer to a notification.
struct NotificationResponse final {
    UserNotification notification;
    QString actionIdentifier;
};

// Presentation options of a notification in the foreground, combined as flags.
enum NotificationPresentationOption : int {
    PresentationBadge = 1,
    PresentationSound = 2,
    PresentationAlert = 4,
};

} // namespace kit
