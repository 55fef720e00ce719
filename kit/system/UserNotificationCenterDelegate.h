#pragma once
#include "kit/system/UserNotification.h"

#include <functional>

namespace kit {

class UserNotificationCenter;

// Decides how a notification arriving in the foreground is shown and hears the user's responses.
// Each completion must be called once.
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    virtual void willPresentNotification(UserNotificationCenter* center, const UserNotification& notification,
                                         std::function<void(int options)> completionHandler) = 0;
    virtual void didReceiveNotificationResponse(UserNotificationCenter* center,
                                                const NotificationResponse& response,
                                                std::function<void()> completionHandler) = 0;
};

} // namespace kit
