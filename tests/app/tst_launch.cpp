/*
 * Checks what AppDelegate's launch sets up: the review counter, the interface language and Qt's
 * own texts, the network flag, the messaging service, badge clearing on activation, and the first
 * screen. Each case starts from a fresh TempHome, reset user defaults, a reset messaging service
 * and notification center, and a scripted reachability monitor installed as the shared manager.
 * Only then does launch() build a new AppDelegate. Cleanup drops the delegate before the temporary
 * home, the reverse of the order in which they were made.
 */
#include "support/Snapshot.h"
#include "support/TempHome.h"

#include "app/AppDelegate.h"
#include "app/QVGuideViewController.h"
#include "app/QVNavigationController.h"
#include "app/QVTabBarController.h"
#include "services/QVNetworkAvailable.h"

#include "kit/ui/Button.h"
#include "kit/system/MessagingSDK.h"
#include "kit/core/UserDefaults.h"
#include "kit/system/UserNotificationCenter.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "kit/testing/ScriptedReachability.h"

#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>
#include <memory>

class LaunchTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once for the whole run, so no case waits on kit view animations.
    void initTestCase() { kit::View::setAnimationsEnabled(false); }

    void init()
    {
        home = std::make_unique<TempHome>();
        kit::UserDefaults::resetStandardForTesting();
        kit::MessagingSDK::shared().resetForTesting();
        kit::UserNotificationCenter::current().resetForTesting();
        // A non-owning pointer is kept before ownership moves to the shared manager, so cases can
        // script statuses later.
        auto monitor = std::make_unique<kit::testing::ScriptedReachability>();
        reachability = monitor.get();
        kit::Reachability::setSharedManager(std::move(monitor));
        // The default preference; language cases set their own value before calling launch().
        qputenv("TALQO_LANGUAGES", "en-US");
    }
    void cleanup()
    {
        delegate.reset();
        home.reset();
    }

    // A null stored value leaves "pinglun" unset. The counter advances 1, 2, 3 and stays at 3, and
    // the alert flag is true only on the step that reaches 3. Any other text, such as "7", is left
    // unchanged.
    void launchCounter_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("alert");
        QTest::newRow("fresh installation") << QString() << "1" << false;
        QTest::newRow("second launch") << "1" << "2" << false;
        QTest::newRow("third launch asks for a review") << "2" << "3" << true;
        QTest::newRow("later launches stay at 3") << "3" << "3" << false;
        QTest::newRow("other text untouched") << "7" << "7" << false;
    }
    void launchCounter()
    {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        QFETCH(bool, alert);
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        if (!stored.isNull())
            defaults.setObject(stored, QStringLiteral("pinglun"));
        // The flag is preset to the opposite of the expected value, so the check shows that launch
        // wrote it.
        defaults.setBool(!alert, QStringLiteral("alertPinglun")); // a stale flag is overwritten
        launch();
        QCOMPARE(defaults.stringForKey(QStringLiteral("pinglun")), written);
        QCOMPARE(defaults.objectForKey(QStringLiteral("alertPinglun")), QVariant(alert));
    }

    // Only the first preferred entry decides. A zh-Hans prefix gives zh-Hans and a zh-Hant prefix
    // gives zh-Hant, while anything else, including zh-HK or an empty list, gives en.
    void interfaceLanguage_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("language");
        QTest::newRow("simplified") << QStringList{"zh-Hans-CN"} << "zh-Hans";
        QTest::newRow("traditional") << QStringList{"zh-Hant-TW", "en"} << "zh-Hant";
        QTest::newRow("only the first counts") << QStringList{"zh-HK", "zh-Hans-CN"} << "en";
        QTest::newRow("english") << QStringList{"en-GB"} << "en";
        QTest::newRow("none") << QStringList{} << "en";
    }
    void interfaceLanguage()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, language);
        QCOMPARE(AppDelegate::interfaceLanguageFor(preferred), language);
        // The whole launch, with the preferences as the platform reports them.
        qputenv("TALQO_LANGUAGES", preferred.join(QLatin1Char(',')).toUtf8());
        launch();
        QCOMPARE(kit::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("configurationLanguage")), language);
        // Written through to the file at once.
        kit::UserDefaults::resetStandardForTesting();
        QCOMPARE(kit::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("configurationLanguage")), language);
    }

    // Qt's own texts (a text's edit menu, standard dialog buttons) follow the interface language.
    void qtTextsFollowTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("simplified") << "zh-Hans-CN" << QStringLiteral("复制") << QStringLiteral("取消");
        QTest::newRow("traditional") << "zh-Hant-TW" << QStringLiteral("複製") << QStringLiteral("取消");
        // The English row follows the Chinese rows in the same process, so it checks that a later
        // launch replaces the Chinese texts rather than keeping them.
        QTest::newRow("english after chinese") << "en-US" << QStringLiteral("Copy") << QStringLiteral("Cancel");
    }
    void qtTextsFollowTheInterfaceLanguage()
    {
        QFETCH(QString, preferred);
        QFETCH(QString, copy);
        QFETCH(QString, cancel);
        qputenv("TALQO_LANGUAGES", preferred.toUtf8());
        launch();
        QTextEdit text(QStringLiteral("words"));
        text.selectAll();
        const std::unique_ptr<QMenu> menu(text.createStandardContextMenu());
        QStringList items;
        for (const QAction* action : menu->actions())
            items << action->text();
        // filter() matches substrings, so exactly one menu item may contain the copy text. On
        // failure all items are printed, joined by '|'.
        QVERIFY2(items.filter(copy).size() == 1, qPrintable(items.join(u'|')));
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
    }

    void reachabilityFeedsTheFlag()
    {
        launch();
        QVERIFY(reachability->isMonitoring());
        // Statuses are applied in order. NotDetermined and NotReachable give false, and both
        // reachable kinds give true. QTRY_COMPARE allows the flag to change after setStatus
        // returns.
        const QList<std::pair<kit::Reachability::Status, bool>> steps{
            {kit::Reachability::NotDetermined, false},
            {kit::Reachability::ReachableViaWiFi, true},
            {kit::Reachability::NotReachable, false},
            {kit::Reachability::ReachableViaWWAN, true},
        };
        for (const auto& [status, available] : steps) {
            reachability->setStatus(status);
            QTRY_COMPARE(networkAvailable.load(), available);
        }
    }

    void messagingSetUpInOrder()
    {
        launch();
        auto& sdk = kit::MessagingSDK::shared();
        // The order of calls matters. configure gets a 24-character lowercase hex key and the
        // channel "App Store", and registerForRemoteNotifications gets a null value and 7.
        QCOMPARE(sdk.callNames(),
                 QStringList({"configure", "setLogEnabled", "registerForRemoteNotifications"}));
        const auto& calls = sdk.calls();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(calls[0].arguments[0].toString()).hasMatch());
        QCOMPARE(calls[0].arguments[1].toString(), QStringLiteral("App Store"));
        QCOMPARE(calls[2].arguments, (QVariantList{QVariant(), 7}));
        QVERIFY(sdk.isLogEnabled());
        // The delegate must register itself as the notification center's delegate during launch.
        QCOMPARE(kit::UserNotificationCenter::current().delegate(), delegate.get());
    }

    void becomingActiveClearsBadgeAndPending()
    {
        launch();
        auto& center = kit::UserNotificationCenter::current();
        // A badge of 5 and two pending local notifications exist before activation; becoming
        // active must reset the badge to 0 and remove both.
        center.setBadgeNumber(5);
        center.addPendingLocalNotification({QStringLiteral("a"), {}, nullptr});
        center.addPendingLocalNotification({QStringLiteral("b"), {}, nullptr});
        delegate->applicationDidBecomeActive();
        QCOMPARE(center.badgeNumber(), 0);
        QVERIFY(center.pendingLocalNotifications().empty());
    }

    // On a first launch the guide sits inside a navigation controller in the key window, and
    // guideView is still false. Each of the first two presses moves scrollRow on by one and the
    // offset by 375 (press 2 gives 750), with snapshots guide-1 to guide-3. The third press swaps
    // the root for the tab bar on index 2 and sets guideView.
    void firstLaunchGuideLeadsToTabBar()
    {
        launch();
        auto* navigation = dynamic_cast<QVNavigationController*>(delegate->window->rootViewController());
        QVERIFY(navigation);
        auto* guide = dynamic_cast<QVGuideViewController*>(navigation->topViewController());
        QVERIFY(guide);
        QVERIFY(delegate->window->isKeyWindow());
        QVERIFY(!kit::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("guideView")));

        saveSnapshot(delegate->window, QStringLiteral("guide-1"));
        for (int press = 1; press <= 2; ++press) {
            QTest::mouseClick(guide->guideButton, Qt::LeftButton);
            QTRY_COMPARE(guide->scrollRow, press);
            QTRY_COMPARE(guide->guideCollectionView->contentOffset().x, press * 375.0);
            saveSnapshot(delegate->window, QStringLiteral("guide-%1").arg(press + 1));
        }
        QTest::mouseClick(guide->guideButton, Qt::LeftButton);
        auto* tabBar = dynamic_cast<QVTabBarController*>(delegate->window->rootViewController());
        QVERIFY(tabBar);
        QCOMPARE(tabBar->selectedIndex(), 2);
        QVERIFY(kit::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("guideView")));
        QVERIFY(!navigation->view()->isVisibleTo(delegate->window));
        // The window lets the old root go once the press has returned.
        QPointer<QVNavigationController> oldRoot(navigation);
        QPointer<QVGuideViewController> oldGuide(guide);
        QTRY_VERIFY(!oldRoot);
        QVERIFY(!oldGuide);
        QCOMPARE(delegate->window->rootViewController(), tabBar);
    }

    // A stored guideView of true skips the guide.
    void laterLaunchStartsOnTabBar()
    {
        kit::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("guideView"));
        launch();
        auto* tabBar = dynamic_cast<QVTabBarController*>(delegate->window->rootViewController());
        QVERIFY(tabBar);
        QCOMPARE(tabBar->selectedIndex(), 2);
        // Only the chat tab is built; the others wait until they are first shown.
        const auto tabs = tabBar->viewControllers();
        // Only index 2 has a loaded view; selecting index 0 must load its view and show it in the
        // window.
        for (int i = 0; i < int(tabs.size()); ++i)
            QCOMPARE(tabs[size_t(i)]->isViewLoaded(), i == 2);
        tabBar->setSelectedIndex(0);
        QVERIFY(tabs[0]->isViewLoaded());
        QVERIFY(tabs[0]->view()->isVisibleTo(delegate->window));
    }

private:
    // Replaces any previous delegate. The launch must return true and leave a window behind.
    void launch()
    {
        delegate = std::make_unique<AppDelegate>();
        QVERIFY(delegate->didFinishLaunchingWithOptions(std::nullopt));
        QVERIFY(delegate->window);
    }

    // Created in init() and destroyed in cleanup() after the delegate.
    std::unique_ptr<TempHome> home;
    std::unique_ptr<AppDelegate> delegate;
    // Owned by the shared reachability manager; set anew in every init().
    kit::testing::ScriptedReachability* reachability = nullptr;
};

QTEST_MAIN(LaunchTest)
#include "tst_launch.moc"
