/*
 * Checks the messaging and notification types through their shared singletons, which init resets
 * before every test function. A FetchCompletion and its copies share one completed state, so only
 * the first call reaches the callback. A background fetch delivered without a handler is still
 * completed, with a result chosen from the payload. Registration answers later on the event loop
 * and records its arguments. The user notification center ignores foreground notifications while
 * it has no delegate and keeps only the first answer from a delegate, and posted and local
 * notifications work side by side.
 */
#include "kit/core/NotificationCenter.h"
#include "kit/system/MessagingSDK.h"
#include "kit/system/UserNotificationCenter.h"

#include <QtTest>

using kit::BackgroundFetchResult;

namespace {
// Answers every notification twice, as a careless delegate might.
struct TwiceDelegate final : kit::UserNotificationCenterDelegate {
    void willPresentNotification(kit::UserNotificationCenter*, const kit::UserNotification&,
                                 std::function<void(int)> completion) override
    {
        // Only the first of these two completions may take effect, so the expected options are the
        // alert alone.
        completion(kit::PresentationAlert);
        completion(kit::PresentationBadge);
    }
    void didReceiveNotificationResponse(kit::UserNotificationCenter*, const kit::NotificationResponse&,
                                        std::function<void()> completion) override
    {
        completion();
        completion();
    }
};
} // namespace

class MessagingTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Qt Test runs init before each test function, so recorded calls, presented notifications
        // and delegates never carry over between tests.
        kit::MessagingSDK::shared().resetForTesting();
        kit::UserNotificationCenter::current().resetForTesting();
    }

    void fetchCompletionRunsOnce()
    {
        QList<int> results;
        const kit::FetchCompletion completion([&results](BackgroundFetchResult r) { results << int(r); });
        // Calling the copy completes the shared state, so the original's later NoData is dropped
        // and the original reports itself completed.
        const kit::FetchCompletion copy = completion;
        QVERIFY(!copy.isCompleted());
        copy(BackgroundFetchResult::NewData);
        completion(BackgroundFetchResult::NoData);
        QVERIFY(completion.isCompleted());
        QCOMPARE(results, QList<int>{int(BackgroundFetchResult::NewData)});
    }

    void fetchWithoutHandlerIsStillCompleted_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<int>("result");
        // A payload with "aps.recall" completes with NewData; any other, such as a plain alert,
        // completes with NoData.
        QTest::newRow("recall") << QVariantMap{{"aps", QVariantMap{{"recall", "r1"}}}} << int(BackgroundFetchResult::NewData);
        QTest::newRow("plain") << QVariantMap{{"aps", QVariantMap{{"alert", "a"}}}} << int(BackgroundFetchResult::NoData);
    }
    void fetchWithoutHandlerIsStillCompleted()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(int, result);
        QList<int> results;
        kit::MessagingSDK::shared().deliverBackgroundFetch(
            payload, kit::FetchCompletion([&results](BackgroundFetchResult r) { results << int(r); }));
        QCOMPARE(results, QList<int>{result});
    }

    void registrationAnswersOnTheMainLoop()
    {
        auto& sdk = kit::MessagingSDK::shared();
        bool granted = false;
        // std::nullopt and {7} are recorded as the arguments [invalid QVariant, 7].
        sdk.registerForRemoteNotifications(std::nullopt, {7}, [&granted](bool ok, const QString&) { granted = ok; });
        // The answer is posted to the event loop, so it has not arrived yet; QTRY_VERIFY spins the
        // loop until it does.
        QVERIFY(!granted);
        QTRY_VERIFY(granted);
        QCOMPARE(sdk.calls().size(), size_t(1));
        QCOMPARE(sdk.calls()[0].arguments, (QVariantList{QVariant(), 7}));
    }

    void centreTakesEachAnswerOnce()
    {
        auto& center = kit::UserNotificationCenter::current();
        const kit::UserNotification note{QStringLiteral("n"), {}, std::make_shared<kit::PushNotificationTrigger>()};
        center.deliverForegroundNotification(note);
        // Without a delegate nothing is presented.
        QVERIFY(center.presentedNotifications().empty()); // no delegate, not shown

        TwiceDelegate delegate;
        center.setDelegate(&delegate);
        center.deliverForegroundNotification(note);
        center.deliverResponse({note, {}});
        QCOMPARE(center.presentedNotifications().size(), size_t(1));
        QCOMPARE(center.presentedNotifications()[0].options, int(kit::PresentationAlert));
        // Two delegate completions for one response count once.
        QCOMPARE(center.completedResponses(), 1);
    }

    // A posted notification and a user notification are two types that one file can use together.
    void postedAndUserNotificationsCoexist()
    {
        QObject observer;
        QVariantMap heard;
        auto& posts = kit::NotificationCenter::defaultCenter();
        posts.addObserver(&observer, QStringLiteral("n"), nullptr,
                          [&heard](const kit::Notification& n) { heard = n.userInfo; });
        posts.post(QStringLiteral("n"), nullptr, {{"k", "posted"}});
        // The value is checked after removal, so the observer must have been called during post.
        posts.removeObserver(&observer);
        QCOMPARE(heard.value("k").toString(), QStringLiteral("posted"));

        auto& center = kit::UserNotificationCenter::current();
        center.addPendingLocalNotification({QStringLiteral("id"), {{"k", "local"}}, nullptr});
        QCOMPARE(center.pendingLocalNotifications().at(0).userInfo.value("k").toString(), QStringLiteral("local"));
        // A local notification with a null trigger is not a push.
        QVERIFY(!center.pendingLocalNotifications().at(0).isPush());
    }
};

QTEST_MAIN(MessagingTest)
#include "tst_messaging.moc"
