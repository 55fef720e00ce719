/*
 * Tests QVTabBarController as the root of a shown kit::Window, with an English data root and
 * window made afresh in init and destroyed in cleanup. The cases check the four tabs' navigation
 * roots, titles and images, and tapping each bar item. They also check the bar's backing view at
 * two bottom insets and that a push hides the bar and its back item pops. Animations are off by
 * default; the cases that need them switch them on.
 */
#include "support/AnimationsOn.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/Touch.h"
#include "support/Windows.h"

#include "app/QVNavigationController.h"
#include "app/QVTabBarController.h"
#include "services/QVColor.h"
#include "services/QVLocalization.h"

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Image.h"
#include "kit/core/ScreenProfile.h"
#include "kit/ui/TabBar.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Window.h"

#include <QtTest>
#include <memory>

class TabBarTest : public QObject {
    Q_OBJECT
private slots:
    // clickingTabs turns animations on through AnimationsOn, and pushIsAlwaysAnimated turns them
    // on by hand and off again.
    void initTestCase() { kit::View::setAnimationsEnabled(false); }

    void init()
    {
        home = TempHome::withLanguage(QStringLiteral("en"));
        window = std::make_unique<kit::Window>();
        // tabBar is never deleted here; it is used only while window exists.
        tabBar = new QVTabBarController;
        window->setRootViewController(tabBar);
        window->makeKeyAndVisible();
    }
    void cleanup()
    {
        // The window goes before the data root it was created with.
        window.reset();
        home.reset();
    }

    // Each row gives a tab's position, the localisation key of its title, its unselected and
    // selected image names, and its root controller's class.
    void tabs_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("titleKey");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("selectedImage");
        QTest::addColumn<QString>("rootClass");
        QTest::newRow("writing tools") << 0 << "mainTabbarTitle" << "yingyonghui" << "zhuye" << "QVCategoryViewController";
        QTest::newRow("toolbox") << 1 << "toolboxNavTitle" << "gongjuxianghui" << "gongjuxiangnew" << "QVToolboxViewController";
        QTest::newRow("AI chat") << 2 << "mavroNavTitle" << "mavrohui" << "chatnew" << "QVMavroViewController";
        QTest::newRow("me") << 3 << "userNavTitle" << "wodehui" << "wodenew" << "QVUserViewController";
    }
    void tabs()
    {
        QFETCH(int, index);
        QFETCH(QString, titleKey);
        QFETCH(QString, image);
        QFETCH(QString, selectedImage);
        QFETCH(QString, rootClass);

        QCOMPARE(tabBar->viewControllers().size(), size_t(4));
        // A fresh launch selects the AI chat tab, index 2, and sets guideView in the defaults.
        QCOMPARE(tabBar->selectedIndex(), 2);
        QVERIFY(kit::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("guideView")));

        auto* navigation = qobject_cast<QVNavigationController*>(tabBar->viewControllers()[index]);
        QVERIFY(navigation);
        kit::ViewController* root = navigation->topViewController();
        QCOMPARE(QString::fromLatin1(root->metaObject()->className()), rootClass);
        QCOMPARE(root->title(), localizedString(titleKey));
        // Rejects an empty title, or the bare key shown as the title.
        QVERIFY(!root->title().isEmpty() && root->title() != titleKey);
        kit::TabBarItem* item = root->tabBarItem();
        QCOMPARE(item->title(), root->title());
        QVERIFY(!item->image().isNull());
        QCOMPARE(item->image(), kit::Image::named(image));
        QCOMPARE(item->selectedImage(), kit::Image::named(selectedImage));
        // Both images are drawn as they are, not tinted with the bar's colours.
        QCOMPARE(item->imageRenderingMode(), kit::ImageRenderingMode::AlwaysOriginal);
        QCOMPARE(item->selectedImageRenderingMode(), kit::ImageRenderingMode::AlwaysOriginal);
        // The bar shows the tab with the same item.
        QCOMPARE(navigation->tabBarItem()->title(), item->title());
        QCOMPARE(navigation->tabBarItem()->selectedImage(), item->selectedImage());

        // The tab is selected and one round of events processed before the snapshot, so the
        // picture shows this tab.
        tabBar->setSelectedIndex(index);
        QCoreApplication::processEvents();
        saveSnapshot(window.get(), QStringLiteral("tabbar-%1").arg(index));
    }

    // A person clicks each tab's button in the bar: the tab's root is the one shown.
    void clickingTabs()
    {
        const AnimationsOn animations;
        kit::TabBar* bar = tabBar->tabBar();
        // The order 0, 1, 3, 2 visits every tab and ends on the AI chat tab selected at launch,
        // with animations on, so QTRY waits for each switch.
        for (int index : {0, 1, 3, 2}) {
            const kit::Rect item = bar->itemFrame(index);
            // Taps the centre of the item's frame, in the bar's coordinates.
            touch::tap(bar, QPoint(int(item.midX()), int(item.midY())));
            QTRY_COMPARE(tabBar->selectedIndex(), index);
            QCOMPARE(bar->selectedIndex(), index);
            kit::ViewController* shown = tabBar->viewControllers()[size_t(index)];
            QTRY_VERIFY(shown->view()->isVisible());
            // Only loaded views are checked; a tab never selected may have no view yet, and
            // calling view() would create one.
            for (int other = 0; other < 4; ++other)
                if (other != index && tabBar->viewControllers()[size_t(other)]->isViewLoaded())
                    QVERIFY(!tabBar->viewControllers()[size_t(other)]->view()->isVisible());
        }
        QCOMPARE(strayWindows(), QStringList());
    }

    // A bottom inset of 0 gives a 50-point backing view, and an inset of 34 gives 84, that is 50
    // plus the inset.
    void backingView_data()
    {
        QTest::addColumn<double>("inset");
        QTest::addColumn<double>("height");
        QTest::newRow("no home indicator") << 0.0 << 50.0;
        QTest::newRow("home indicator") << 34.0 << 84.0;
    }
    void backingView()
    {
        QFETCH(double, inset);
        QFETCH(double, height);
        // The profile is changed only while the controller loads its view, then restored so later
        // cases see the original screen.
        const kit::ScreenProfile saved = kit::ScreenProfile::current();
        kit::ScreenProfile profile = saved;
        profile.bottomInset = inset;
        kit::ScreenProfile::setCurrent(profile);
        QVTabBarController controller;
        controller.loadViewIfNeeded();
        kit::ScreenProfile::setCurrent(saved);

        // The bar's first subview is the backing view. It sits one point above the bar (y = -1)
        // and is as wide as the screen.
        const kit::View* backing = controller.tabBar()->subviews().front();
        QCOMPARE(backing->frame(), (kit::Rect{0, -1, profile.width, height}));
        QCOMPARE(backing->backgroundColor(), initWithColor(QStringLiteral("#1d2636")));
        QCOMPARE(controller.tabBar()->tintColor(), initWithColor(QStringLiteral("#31C4B7")));
        QCOMPARE(controller.tabBar()->unselectedItemTintColor(), initWithColor(QStringLiteral("#60656E")));
    }

    void pushHidesTabBarAndBackItemPops()
    {
        auto* navigation = qobject_cast<QVNavigationController*>(tabBar->selectedViewController());
        QVERIFY(navigation);
        // At the root there is no back item and an interactive pop is refused. A push gives the
        // pushed controller a white "fanhui" back item and hides the bar; triggering that item
        // pops back to one controller and shows the bar again.
        QVERIFY(!navigation->interactivePopShouldBegin()); // at the root
        QVERIFY(!navigation->topViewController()->navigationItem()->leftBarButtonItem());

        auto* pushed = new kit::ViewController;
        navigation->pushViewController(pushed, false);
        QTRY_COMPARE(navigation->topViewController(), pushed);
        QVERIFY(pushed->hidesBottomBarWhenPushed());
        QTRY_VERIFY(tabBar->isTabBarHidden());
        QVERIFY(navigation->interactivePopShouldBegin());
        const auto back = pushed->navigationItem()->leftBarButtonItem();
        QVERIFY(back);
        QCOMPARE(back->image(), kit::Image::named(QStringLiteral("fanhui")));
        QCOMPARE(back->tintColor(), QColor(Qt::white));
        saveSnapshot(window.get(), QStringLiteral("tabbar-pushed"));

        back->trigger();
        QTRY_COMPARE(navigation->viewControllers().size(), size_t(1));
        QTRY_VERIFY(!tabBar->isTabBarHidden());
        QVERIFY(!navigation->interactivePopShouldBegin());
    }

    void pushIsAlwaysAnimated()
    {
        kit::View::setAnimationsEnabled(true);
        auto* navigation = qobject_cast<QVNavigationController*>(tabBar->selectedViewController());
        auto* pushed = new kit::ViewController;
        // false is passed for animated, yet once animations are enabled the push still slides, so
        // right after the call the view sits right of its final place.
        navigation->pushViewController(pushed, false);
        // Still sliding in right after the call.
        const double startX = pushed->view()->geometry().x(); // what is shown, not the final frame
        // Animations are turned off before the check, because a failing QVERIFY returns at once
        // and would leave them on for later cases.
        kit::View::setAnimationsEnabled(false);
        QVERIFY2(startX > 0, qPrintable(QString::number(startX)));
    }

private:
    // home and window are rebuilt in init for every case.
    std::unique_ptr<TempHome> home;
    std::unique_ptr<kit::Window> window;
    QVTabBarController* tabBar = nullptr;
};

QTEST_MAIN(TabBarTest)
#include "tst_tabbar.moc"
