#pragma once
#include "kit/system/FetchCompletion.h"

#include <QVariantMap>

namespace kit {

// The application's side of remote notifications (the platform hands them to the application
// delegate). The fetch completion must be called once, unless the messaging service already has.
class RemoteNotificationHandler {
public:
    virtual ~RemoteNotificationHandler() = default;
    virtual void didReceiveRemoteNotification(const QVariantMap& payload) = 0;
    virtual void didReceiveRemoteNotificationFetch(const QVariantMap& payload, FetchCompletion completion) = 0;
};

} // namespace kit
