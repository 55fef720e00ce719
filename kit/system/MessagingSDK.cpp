/*
 * Records each messaging call by name and arguments in call order, and routes notification
 * deliveries to the registered handler. A recall push is answered with NewData before the handler
 * sees it.
 */
#include "kit/system/MessagingSDK.h"

#include "kit/core/Log.h"

#include <QCoreApplication>
#include <QTimer>

namespace kit {

MessagingSDK& MessagingSDK::shared()
{
    static MessagingSDK sdk;
    return sdk;
}

void MessagingSDK::record(const QString& name, QVariantList arguments)
{
    // The vector keeps call order, so tests can compare callNames() against an expected sequence.
    recorded.push_back({name, std::move(arguments)});
}

QStringList MessagingSDK::callNames() const
{
    QStringList names;
    for (const Call& call : recorded)
        names << call.name;
    return names;
}

void MessagingSDK::configure(const QString& appKey, const QString& channel)
{
    // The key identifies the application to the service; it is not logged.
    record(QStringLiteral("configure"), {appKey, channel});
}

void MessagingSDK::setLogEnabled(bool enabled)
{
    logEnabled = enabled;
    record(QStringLiteral("setLogEnabled"), {enabled});
}

void MessagingSDK::registerForRemoteNotifications(const std::optional<QVariantMap>& launchOptions,
                                                  const PushRegisterEntity& entity,
                                                  std::function<void(bool, const QString&)> completion)
{
    record(QStringLiteral("registerForRemoteNotifications"),
           {launchOptions ? QVariant(*launchOptions) : QVariant(), entity.types});
    if (logEnabled)
        qCDebug(lcKit) << "messaging: registered for remote notifications, types" << entity.types;
    if (!completion)
        return;
    // Deferred with a zero timer onto the application's event loop, so the completion never runs
    // inside this call; with no application object it runs at once instead.
    if (auto* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, [completion = std::move(completion)] { completion(true, QString()); });
    else
        completion(true, QString());
}

void MessagingSDK::setAutoAlert(bool enabled)
{
    autoAlert = enabled;
    record(QStringLiteral("setAutoAlert"), {enabled});
}

void MessagingSDK::didReceiveRemoteNotification(const QVariantMap& payload)
{
    received.append(payload);
    record(QStringLiteral("didReceiveRemoteNotification"), {payload});
}

void MessagingSDK::deliverRemoteNotification(const QVariantMap& payload)
{
    if (handlerRef)
        handlerRef->didReceiveRemoteNotification(payload);
}

void MessagingSDK::deliverBackgroundFetch(const QVariantMap& payload, FetchCompletion completion)
{
    // The handler still receives the same shared completion afterwards; its own call is then
    // dropped with a warning.
    if (isRecallPush(payload))
        completion(BackgroundFetchResult::NewData);
    if (handlerRef)
        handlerRef->didReceiveRemoteNotificationFetch(payload, completion);
    else if (!completion.isCompleted())
        completion(BackgroundFetchResult::NoData);
}

bool MessagingSDK::isRecallPush(const QVariantMap& payload)
{
    const QVariant recall = payload.value(QStringLiteral("aps")).toMap().value(QStringLiteral("recall"));
    // Only a non-empty string counts: {"aps": {"recall": "abc"}} is a recall, while a number or ""
    // under "recall" is not.
    return recall.typeId() == QMetaType::QString && !recall.toString().isEmpty();
}

void MessagingSDK::resetForTesting()
{
    recorded.clear();
    received.clear();
    handlerRef = nullptr;
    logEnabled = false;
    // Restores the constructor's defaults, where auto alert starts true.
    autoAlert = true;
}

} // namespace kit
