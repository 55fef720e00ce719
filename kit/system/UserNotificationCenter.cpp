/*
 * Passes foreground notifications and user responses to the delegate and records what its
 * completion handlers report. Each handler shares a flag with its copies, so only its first call
 * counts.
 */
#include "kit/system/UserNotificationCenter.h"

#include "kit/core/Log.h"

#include <memory>

namespace kit {

UserNotificationCenter& UserNotificationCenter::current()
{
    static UserNotificationCenter center;
    return center;
}

void UserNotificationCenter::deliverForegroundNotification(const UserNotification& notification)
{
    if (!delegateRef)
        return;
    // The delegate may answer later; the answer is taken once.
    auto answered = std::make_shared<bool>(false);
    delegateRef->willPresentNotification(this, notification, [this, notification, answered](int options) {
        if (std::exchange(*answered, true)) {
            qCWarning(lcKit) << "notification presentation answered twice";
            return;
        }
        // Options of 0 mean the delegate chose not to present it, so nothing is recorded.
        if (options != 0)
            presented.push_back({notification, options});
    });
}

void UserNotificationCenter::deliverResponse(const NotificationResponse& response)
{
    if (!delegateRef)
        return;
    auto answered = std::make_shared<bool>(false);
    delegateRef->didReceiveNotificationResponse(this, response, [this, answered] {
        if (std::exchange(*answered, true)) {
            qCWarning(lcKit) << "notification response completed twice";
            return;
        }
        // Counted only on the first call, so completedResponses() equals the number of responses
        // answered.
        ++responsesCompleted;
    });
}

void UserNotificationCenter::resetForTesting()
{
    delegateRef = nullptr;
    presented.clear();
    pending.clear();
    responsesCompleted = 0;
    badge = 0;
}

} // namespace kit
