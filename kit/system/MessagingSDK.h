#pragma once
#include "kit/system/FetchCompletion.h"
#include "kit/system/RemoteNotificationHandler.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace kit {

// Stand-in for the usage-analytics, crash-report and push-message service. It takes the same
// calls as the real one and records them in order; nothing leaves the machine. It also stands
// between the platform and the application for remote notifications: deliveries (from tests)
// pass through it to the registered handler, and it completes recall pushes itself.
class MessagingSDK final {
public:
    struct PushRegisterEntity {
        int types = 0; // badge 1, sound 2, alert 4
    };
    struct Call {
        QString name;
        QVariantList arguments;
    };

    [[nodiscard]] static MessagingSDK& shared();

    void configure(const QString& appKey, const QString& channel);
    void setLogEnabled(bool enabled);
    // The completion runs on the main loop with the (simulated) grant.
    void registerForRemoteNotifications(const std::optional<QVariantMap>& launchOptions,
                                        const PushRegisterEntity& entity,
                                        std::function<void(bool granted, const QString& error)> completion);
    void setAutoAlert(bool enabled);
    void didReceiveRemoteNotification(const QVariantMap& payload);

    [[nodiscard]] const std::vector<Call>& calls() const { return recorded; }
    [[nodiscard]] QStringList callNames() const;
    [[nodiscard]] bool isLogEnabled() const { return logEnabled; }
    [[nodiscard]] bool isAutoAlert() const { return autoAlert; }
    [[nodiscard]] QList<QVariantMap> receivedPayloads() const { return received; }

    // Not owned.
    void setRemoteNotificationHandler(RemoteNotificationHandler* handler) { handlerRef = handler; }
    // A remote notification for the application.
    void deliverRemoteNotification(const QVariantMap& payload);
    // A remote notification delivered for background fetch. A recall push is completed here
    // with new data before the handler sees it.
    void deliverBackgroundFetch(const QVariantMap& payload, FetchCompletion completion);
    // A non-empty "recall" text inside the payload's "aps" dictionary.
    [[nodiscard]] static bool isRecallPush(const QVariantMap& payload);

    void resetForTesting();

private:
    MessagingSDK() = default;
    void record(const QString& name, QVariantList arguments = {});

    std::vector<Call> recorded;
    QList<QVariantMap> received;
    RemoteNotificationHandler* handlerRef = nullptr;
    bool logEnabled = false;
    bool autoAlert = true;
};

} // namespace kit
