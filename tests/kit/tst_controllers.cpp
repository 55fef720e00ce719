#include "support/TempHome.h"

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"

#include <QtTest>
#include <memory>

using kit::Rect;
using kit::ViewController;

namespace {

// A screen that keeps raw pointers into its own view, as the application's screens do.
class Screen final : public ViewController {
public:
    kit::Label* label = nullptr;
    kit::Button* button = nullptr;

protected:
    void viewDidLoad() override
    {
        label = new kit::Label;
        label->setText(QStringLiteral("screen"));
        view()->addSubview(label);
        button = new kit::Button;
        button->setFrame({0, 100, 200, 60});
        view()->addSubview(button);
    }
};

// Sets up its bar once its view has loaded, as the application's navigation controllers do.
class StyledNavigation final : public kit::NavigationController {
public:
    StyledNavigation(ViewController* root, bool opaque)
        : kit::NavigationController(root), opaque(opaque)
    {
    }

protected:
    void viewDidLoad() override
    {
        kit::NavigationController::viewDidLoad();
        navigationBar()->setTranslucent(!opaque);
    }

private:
    bool opaque;
};

} // namespace

class ControllersTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { kit::View::setAnimationsEnabled(false); }
    void init() { home = std::make_unique<TempHome>(); }
    void cleanup() { home.reset(); }

    // A bar item's custom view shows in the bar while its screen is on top and goes back to the
    // screen (parentless, alive) when another item shows or the bar goes; its screen owns it.
    void customBarViewStaysTheScreens()
    {
        auto window = std::make_unique<kit::Window>();
        auto* first = new Screen;
        auto* navigation = new kit::NavigationController(first);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        auto* second = new Screen;
        navigation->pushViewController(second, false);
        auto custom = std::make_unique<kit::Button>(kit::Rect{0, 0, 68, 28});
        second->navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(custom.get()));
        kit::NavigationBar* bar = navigation->navigationBar();
        QCOMPARE(custom->superview(), bar);
        QVERIFY(custom->isVisible());
        QVERIFY(bar->rightButton()->isViewHidden());
        QCOMPARE(custom->frame(), (kit::Rect{375 - 8 - 68, bar->statusBarHeight() + 8, 68, 28}));
        navigation->popViewControllerAnimated(false);
        QCOMPARE(custom->superview(), nullptr);
        QVERIFY(!custom->isVisible());
        navigation->pushViewController(second = new Screen, false);
        second->navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(custom.get()));
        QCOMPARE(custom->superview(), bar);
        window.reset(); // the bar goes first; the view is still its owner's
        QCOMPARE(custom->superview(), nullptr);
    }

    // Deleting a loaded tree, by its root or with the window, leaves nothing behind and touches
    // nothing already gone (run under valgrind or ASan to see the difference).
    void loadedTreesTearDown_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("withWindow");
        for (const char* shape : {"navigation", "tabs", "presented"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, root deleted").arg(QLatin1String(shape)))) << shape << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, window deleted").arg(QLatin1String(shape)))) << shape << true;
        }
    }
    void loadedTreesTearDown()
    {
        QFETCH(QString, shape);
        QFETCH(bool, withWindow);
        auto window = std::make_unique<kit::Window>();
        std::vector<QPointer<QObject>> watched;
        ViewController* root = nullptr;
        const auto navigationWithTwo = [&watched] {
            auto* first = new Screen;
            auto* navigation = new kit::NavigationController(first);
            auto* second = new Screen;
            navigation->pushViewController(second, false);
            watched.insert(watched.end(), {first, second, navigation});
            return navigation;
        };
        if (shape == QLatin1String("navigation")) {
            root = navigationWithTwo();
        } else if (shape == QLatin1String("tabs")) {
            auto* tabs = new kit::TabBarController;
            for (int i = 0; i < 3; ++i)
                tabs->addChildViewController(navigationWithTwo());
            tabs->setSelectedIndex(1);
            root = tabs;
        } else {
            root = navigationWithTwo();
        }
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        if (shape == QLatin1String("presented")) {
            auto* presented = new Screen;
            watched.push_back(presented);
            root->presentViewController(new kit::NavigationController(presented), false);
        }
        QCoreApplication::processEvents();
        watched.push_back(root);
        QPointer<kit::View> rootView = root->view();

        if (withWindow)
            window.reset();
        else
            delete root;
        for (const auto& object : watched)
            QVERIFY(!object);
        if (!withWindow) {
            QVERIFY(!rootView);
            QVERIFY(!window->rootViewController());
            QVERIFY(window->subviews().empty());
        }
    }

    // A tab's view is built when the tab is first shown on screen: one selected before the tabs
    // appear and one never chosen stay unloaded.
    void tabViewsLoadWhenFirstShown()
    {
        kit::Window window;
        auto* tabs = new kit::TabBarController;
        std::vector<Screen*> screens;
        for (int i = 0; i < 3; ++i) {
            screens.push_back(new Screen);
            tabs->addChildViewController(screens.back());
        }
        tabs->setSelectedIndex(2);
        window.setRootViewController(tabs);
        window.makeKeyAndVisible();
        QVERIFY(!screens[0]->isViewLoaded());
        QVERIFY(!screens[1]->isViewLoaded());
        QVERIFY(screens[2]->isAppeared());
        QCOMPARE(screens[2]->view()->superview(), tabs->view());

        tabs->setSelectedIndex(0);
        QVERIFY(screens[0]->isAppeared());
        QCOMPARE(screens[0]->view()->superview(), tabs->view());
        QVERIFY(!screens[2]->view()->superview());
        QVERIFY(!screens[1]->isViewLoaded());
    }

    // The window owns its root; a replaced root leaves the window at once and is deleted after
    // the event that replaced it, even when that event is a press inside the old root.
    void windowReleasesReplacedRootAfterTheEvent()
    {
        kit::Window window;
        auto* first = new Screen;
        window.setRootViewController(new kit::NavigationController(first));
        window.makeKeyAndVisible();
        QPointer<ViewController> oldRoot = window.rootViewController();
        QPointer<Screen> oldScreen = first;
        auto* next = new Screen;
        bool aliveInHandler = false;
        first->button->addTarget(first, kit::Button::TouchUpInside, [&](kit::Button*) {
            window.setRootViewController(next);
            // Still running inside the old root: it must not be gone yet.
            aliveInHandler = oldScreen && oldRoot;
        });
        QTest::mouseClick(first->button, Qt::LeftButton);
        QVERIFY(aliveInHandler);
        QCOMPARE(window.rootViewController(), next);
        QCOMPARE(next->parent(), &window);
        QVERIFY(next->isAppeared());
        QTRY_VERIFY(!oldRoot);
        QVERIFY(!oldScreen);
    }

    // A screen starts below an opaque shown bar and at the top under a translucent or hidden one,
    // whether its stack is the window's root or presented, and also when the bar became opaque
    // only after the stack's view had loaded.
    void screensStartBelowAnOpaqueBar_data()
    {
        QTest::addColumn<bool>("presented");
        QTest::addColumn<bool>("opaque");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<double>("top");
        QTest::newRow("window root, opaque") << false << true << false << 88.0;
        QTest::newRow("presented, opaque") << true << true << false << 88.0;
        QTest::newRow("presented, translucent") << true << false << false << 0.0;
        QTest::newRow("presented, opaque but hidden") << true << true << true << 0.0;
    }
    void screensStartBelowAnOpaqueBar()
    {
        QFETCH(bool, presented);
        QFETCH(bool, opaque);
        QFETCH(bool, hidden);
        QFETCH(double, top);
        kit::Window window;
        auto* first = new Screen;
        auto* navigation = new StyledNavigation(first, opaque);
        navigation->setNavigationBarHidden(hidden, false);
        if (presented) {
            auto* root = new Screen;
            window.setRootViewController(root);
            window.makeKeyAndVisible();
            root->presentViewController(navigation, false);
        } else {
            window.setRootViewController(navigation);
            window.makeKeyAndVisible();
        }
        QTRY_VERIFY(first->isAppeared());
        QCOMPARE(navigation->view()->frame(), (Rect{0, 0, 375, 812}));
        QCOMPARE(first->view()->frame(), (Rect{0, top, 375, 812 - top}));

        auto* second = new Screen;
        navigation->pushViewController(second, false);
        QTRY_VERIFY(second->isAppeared());
        QCOMPARE(second->view()->frame(), (Rect{0, top, 375, 812 - top}));
    }

    // As on the platform, a navigation controller shows its root screen's tab item.
    void navigationTabItemIsItsRoots()
    {
        auto* root = new Screen;
        root->setTitle(QStringLiteral("Chat"));
        auto* navigation = new kit::NavigationController(root);
        QCOMPARE(navigation->tabBarItem(), root->tabBarItem());
        QCOMPARE(navigation->tabBarItem()->title(), QStringLiteral("Chat"));
        auto* pushed = new Screen;
        navigation->pushViewController(pushed, false);
        QCOMPARE(navigation->tabBarItem(), root->tabBarItem());
        kit::NavigationController empty;
        QVERIFY(empty.tabBarItem());
        kit::TabBarController tabs;
        tabs.addChildViewController(navigation);
        QCOMPARE(tabs.viewControllers().front()->tabBarItem()->title(), QStringLiteral("Chat"));
    }

private:
    std::unique_ptr<TempHome> home;
};

QTEST_MAIN(ControllersTest)
#include "tst_controllers.moc"
