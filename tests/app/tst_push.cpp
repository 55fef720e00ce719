/*
 * Checks how an AppDelegate routes notifications once it is registered as the notification
 * center's delegate and as the messaging service's remote-notification handler. A foreground
 * notification or a response reaches the service only when its trigger is a push trigger or a
 * subclass of one. A remote notification turns the automatic alert off and passes the payload on.
 * A background fetch completes exactly once, with NewData only for a non-empty text under
 * aps.recall. One delegate lives as long as the test object, and init() resets both singletons and
 * registers it again.
 */
#include "app/AppDelegate.h"

#include "kit/system/MessagingSDK.h"
#include "kit/system/UserNotificationCenter.h"

#include <QtTest>

using kit::BackgroundFetchResult;

namespace {
// A derived trigger type, which shows that the push check accepts subclasses, not only the exact
// type.
struct LaterPushTrigger final : kit::PushNotificationTrigger {};

// Maps a row's name to a trigger; an empty or unknown name gives nullptr, the "no trigger" case.
std::shared_ptr<const kit::NotificationTrigger> makeTrigger(const QString& kind)
{
    if (kind == QLatin1String("push"))
        return std::make_shared<kit::PushNotificationTrigger>();
    if (kind == QLatin1String("push subclass"))
        return std::make_shared<LaterPushTrigger>();
    if (kind == QLatin1String("time interval"))
        return std::make_shared<kit::TimeIntervalNotificationTrigger>(5);
    return nullptr;
}
} // namespace

class PushTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        kit::MessagingSDK::shared().resetForTesting();
        kit::UserNotificationCenter::current().resetForTesting();
        // Registration follows the reset, so every case starts with the delegate attached.
        kit::UserNotificationCenter::current().setDelegate(&delegate);
        kit::MessagingSDK::shared().setRemoteNotificationHandler(&delegate);
    }

    void foregroundNotification_data() { triggerRows(); }
    void foregroundNotification()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, handedOver);
        const QVariantMap payload{{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), QStringLiteral("hi")}}}};
        kit::UserNotificationCenter::current().deliverForegroundNotification({QStringLiteral("n1"), payload, makeTrigger(trigger)});

        const auto& presented = kit::UserNotificationCenter::current().presentedNotifications();
        QCOMPARE(presented.size(), size_t(1));
        // Every foreground notification is presented once with options 7, whatever its trigger.
        QCOMPARE(presented.front().options, 7);
        auto& sdk = kit::MessagingSDK::shared();
        QCOMPARE(sdk.receivedPayloads(), handedOver ? QList<QVariantMap>{payload} : QList<QVariantMap>{});
        // The automatic alert is turned off only on handover, and setAutoAlert comes before the
        // payload is delivered.
        QCOMPARE(sdk.isAutoAlert(), !handedOver);
        if (handedOver)
            QCOMPARE(sdk.callNames(), QStringList({"setAutoAlert", "didReceiveRemoteNotification"}));
    }

    void notificationResponse_data() { triggerRows(); }
    void notificationResponse()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, handedOver);
        const QVariantMap payload{{QStringLiteral("id"), 42}};
        kit::UserNotificationCenter::current().deliverResponse({{QStringLiteral("n2"), payload, makeTrigger(trigger)}, {}});

        // Each response is completed exactly once, handed over or not.
        QCOMPARE(kit::UserNotificationCenter::current().completedResponses(), 1);
        auto& sdk = kit::MessagingSDK::shared();
        QCOMPARE(sdk.receivedPayloads(), handedOver ? QList<QVariantMap>{payload} : QList<QVariantMap>{});
        // A response leaves the automatic alert alone.
        QVERIFY(!sdk.callNames().contains(QStringLiteral("setAutoAlert")));
    }

    void remoteNotification()
    {
        const QVariantMap payload{{QStringLiteral("aps"), QVariantMap{{QStringLiteral("badge"), 3}}}};
        kit::MessagingSDK::shared().deliverRemoteNotification(payload);
        auto& sdk = kit::MessagingSDK::shared();
        QCOMPARE(sdk.callNames(), QStringList({"setAutoAlert", "didReceiveRemoteNotification"}));
        QVERIFY(!sdk.isAutoAlert());
        QCOMPARE(sdk.receivedPayloads(), QList<QVariantMap>{payload});
    }

    // Only a non-empty text at aps.recall gives NewData. An empty text, a number, a dotted
    // top-level key (no path lookup), an aps that is not a map, or an empty payload all give
    // NoData.
    void backgroundFetchCompletesOnce_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<int>("result");
        const auto aps = [](const QVariantMap& inner) { return QVariantMap{{QStringLiteral("aps"), inner}}; };
        const int newData = int(BackgroundFetchResult::NewData);
        const int noData = int(BackgroundFetchResult::NoData);
        QTest::newRow("recall push") << aps({{"recall", "msg-17"}}) << newData;
        QTest::newRow("empty recall") << aps({{"recall", ""}}) << noData;
        QTest::newRow("recall not a text") << aps({{"recall", 1}}) << noData;
        QTest::newRow("dotted top-level key") << QVariantMap{{"aps.recall", "msg-17"}} << noData;
        QTest::newRow("plain alert") << aps({{"alert", "hello"}}) << noData;
        QTest::newRow("aps not a dictionary") << QVariantMap{{"aps", "recall"}} << noData;
        QTest::newRow("empty payload") << QVariantMap{} << noData;
    }
    void backgroundFetchCompletesOnce()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(int, result);
        QList<int> results;
        kit::MessagingSDK::shared().deliverBackgroundFetch(
            payload, kit::FetchCompletion([&results](BackgroundFetchResult r) { results << int(r); }));
        QCOMPARE(results, QList<int>{result});
        auto& sdk = kit::MessagingSDK::shared();
        // After reset the automatic alert is on (see the no-handover rows), so a background
        // delivery must turn it off.
        QVERIFY(!sdk.isAutoAlert());
        // A background delivery is not handed to the messaging service.
        QVERIFY(sdk.receivedPayloads().isEmpty());
    }

private:
    // Shared rows for the foreground and response tests: handedOver is true only for push
    // triggers.
    static void triggerRows()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("no trigger") << QString() << false;
        QTest::newRow("time interval trigger") << QStringLiteral("time interval") << false;
        QTest::newRow("push trigger") << QStringLiteral("push") << true;
        QTest::newRow("push trigger subclass") << QStringLiteral("push subclass") << true;
    }

    // Built with the test object and kept for every case, so its address stays the same across
    // registrations.
    AppDelegate delegate;
};

QTEST_MAIN(PushTest)
#include "tst_push.moc"
