/*
 * Checks the base screens: MainScreen draws its own navigation strip and bar from optional
 * colours, while PushedScreen uses the navigation controller's bar. Layout per screen width runs
 * in child processes: the test starts this executable with TALQO_SCREEN and --layout, main prints
 * layoutLine, and the parent compares that line. The other tests build screens in this process,
 * either under a changed ScreenProfile or inside a Window with navigation and tab controllers, and
 * check frames, bar and tab-bar visibility, and pops by the back button and by an edge drag.
 */
#include "support/Snapshot.h"
#include "support/WaitBounds.h"
#include "app/QVBaseMainViewController.h"
#include "app/QVBaseViewController.h"
#include "app/QVNavigationController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/core/ScreenProfile.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"
#include "services/QVLayout.h"

#include <QProcess>
#include <QtTest>
#include <cstdio>

using kit::Rect;

namespace {

// Both colours must be set before the view loads, because viewDidLoad passes them to
// setUpNavigationBar; if they are left unset, the strip and bar stay clear.
class MainScreen final : public QVBaseMainViewController {
public:
    std::optional<QColor> top;
    std::optional<QColor> bottom;

protected:
    void viewDidLoad() override
    {
        // The base viewDidLoad runs first so that titleL and the bar views exist before they are
        // coloured and titled.
        QVBaseMainViewController::viewDidLoad();
        setUpNavigationBar(top, bottom);
        titleL->setText(QStringLiteral("AI 助手"));
    }
};

class PushedScreen final : public QVBaseViewController {
public:
    // Counts calls to setUpUI, so the test can check that one push sets the screen up exactly
    // once.
    int setUps = 0;

protected:
    void setUpUI() override
    {
        QVBaseViewController::setUpUI();
        ++setUps;
        setTitle(QStringLiteral("History"));
    }
};

// What the base screen lays out, as one line the parent process reads.
QString layoutLine()
{
    MainScreen screen;
    // Set before loadViewIfNeeded, since viewDidLoad reads it.
    screen.top = Qt::black;
    screen.loadViewIfNeeded();
    // QString::arg on a double keeps six significant digits, so a title x of 131.6666… prints as
    // 131.667.
    const auto r = [](const Rect& f) { return QStringLiteral("%1,%2,%3,%4").arg(f.x).arg(f.y).arg(f.width).arg(f.height); };
    // The order here (background, bar, title, right button) is the order of the four groups in
    // each expected string.
    return r(screen.chatImgV->frame()) + QLatin1Char(' ') + r(screen.navBottomView->frame()) + QLatin1Char(' ')
        + r(screen.titleL->frame()) + QLatin1Char(' ') + r(screen.rightButton->frame());
}

} // namespace

class BaseScreensTest final : public QObject {
    Q_OBJECT
private slots:
    // Frames are final at once with animations off; pushAlwaysSlidesAndEdgeDragPops turns them
    // back on for its own run.
    void init() { kit::View::setAnimationsEnabled(false); }

    // The screen width is read once per process, so each width runs in a process of its own.
    void layoutFollowsScreenWidth_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("expected");
        // Traced for 375: the title 131.667 + 111.667 / 2 = 187.5 is centred, the right button 311
        // + 44 ends 20 from the edge, and the bar's y follows the 44 in the screen string; at 414
        // the title centre is 207 and the button ends at 394.
        QTest::newRow("375 wide") << "375x812:44:34" << "0,0,375,812 0,44,375,44 131.667,0,111.667,44 311,0,44,44";
        QTest::newRow("414 wide") << "414x896:47:34" << "0,0,414,896.448 0,47,414,44 144.667,0,124.667,44 350,0,44,44";
    }
    void layoutFollowsScreenWidth()
    {
        QFETCH(QString, screen);
        QFETCH(QString, expected);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALQO_SCREEN"), screen);
        child.setProcessEnvironment(env);
        // The child is this same executable; main sees --layout, prints one line and exits before
        // any test runs.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--layout")});
        QVERIFY(child.waitForFinished(waits::bound(60000)));
        // trimmed drops the newline that printf adds.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), expected);
    }

    void noWindowSceneStartsTheBarAtTop()
    {
        const kit::ScreenProfile saved = kit::ScreenProfile::current();
        kit::ScreenProfile profile = saved;
        profile.hasWindowScene = false;
        kit::ScreenProfile::setCurrent(profile);
        MainScreen screen;
        screen.loadViewIfNeeded();
        // Restored before any QCOMPARE, because a failed compare returns early and would leave the
        // changed profile in place for later tests.
        kit::ScreenProfile::setCurrent(saved);
        // With no window scene, the top strip has no height and the bar starts at y 0.
        QCOMPARE(screen.navTopView->frame().height, 0.0);
        QCOMPARE(screen.navBottomView->frame(), (Rect{0, 0, kScreenWidth(), 44}));
        // No colours: strip and bar stay clear, the title is white semibold 18 and centred.
        QCOMPARE(screen.navBottomView->backgroundColor().alpha(), 0);
        QCOMPARE(screen.titleL->textColor(), QColor(Qt::white));
        QCOMPARE(screen.titleL->font(), kit::Font::systemFont(18, kit::Font::Weight::Semibold));
        QCOMPARE(screen.titleL->center().x, kScreenWidth() / 2);
        QCOMPARE(screen.view()->backgroundColor(), QColor(Qt::black));
        // Stacking, back to front: background picture, title picture, strip, bar.
        const auto views = screen.view()->subviews();
        QCOMPARE(views, (std::vector<kit::View*>{screen.chatImgV, screen.titleImgV, screen.navTopView, screen.navBottomView}));
    }

    // A custom-bar root and a pushed screen with the platform bar toggle the bar each way; the
    // pushed screen hides the tab bar and goes back with the "fanhui" item.
    void navigationBarTogglesOnPushAndPop()
    {
        auto* root = new MainScreen;
        root->top = Qt::black;
        root->bottom = Qt::black;
        auto* navigation = new QVNavigationController(root);
        auto& tabs = *new kit::TabBarController; // the window's from here on
        tabs.addChildViewController(navigation);
        kit::Window window;
        window.setRootViewController(&tabs);
        window.makeKeyAndVisible();

        // At the root the custom bar stands in for the platform one: no back item, the tab bar
        // shown and interactive pop off.
        QVERIFY(navigation->isNavigationBarHidden());
        QVERIFY(!root->navigationItem()->leftBarButtonItem());
        QVERIFY(!tabs.isTabBarHidden());
        QVERIFY(!navigation->interactivePopShouldBegin());
        saveSnapshot(&window, QStringLiteral("base-main-screen"));

        auto* pushed = new PushedScreen;
        navigation->pushViewController(pushed, false);
        QTRY_VERIFY(pushed->isAppeared());
        QCOMPARE(pushed->setUps, 1);
        QVERIFY(!navigation->isNavigationBarHidden());
        QVERIFY(tabs.isTabBarHidden());
        QVERIFY(pushed->hidesBottomBarWhenPushed());
        QVERIFY(pushed->navigationItem()->leftBarButtonItem());
        QVERIFY(navigation->interactivePopShouldBegin());
        kit::NavigationBar* bar = navigation->navigationBar();
        // The 88 comes from the 44-high top strip plus the 44-high bar of the default 375×812
        // screen; the pushed view fills the remaining 812 − 88 = 724.
        QCOMPARE(bar->frame(), (Rect{0, 0, 375, 44 + 44}));
        QCOMPARE(bar->titleLabel()->text(), QStringLiteral("History"));
        QCOMPARE(bar->backgroundColor(), QColor(Qt::black));
        QCOMPARE(bar->titleLabel()->textColor(), QColor(Qt::white));
        // The opaque bar: the pushed screen starts below it.
        QCOMPARE(pushed->view()->frame(), (Rect{0, 88, 375, 812 - 88}));
        saveSnapshot(&window, QStringLiteral("base-pushed-screen"));

        QTest::mouseClick(bar->leftButton(), Qt::LeftButton);
        QTRY_VERIFY(root->isAppeared());
        // Only the root is left on the stack after the back button pops.
        QCOMPARE(navigation->viewControllers().size(), size_t(1));
        QVERIFY(navigation->isNavigationBarHidden());
        QVERIFY(!tabs.isTabBarHidden());
        QCOMPARE(root->view()->frame(), (Rect{0, 0, 375, 812}));
    }

    // Every push slides, even one asked for without animation; a drag from the left edge pops.
    void pushAlwaysSlidesAndEdgeDragPops()
    {
        // Overrides init so this test sees the slide.
        kit::View::setAnimationsEnabled(true);
        auto* root = new MainScreen;
        auto& navigation = *new QVNavigationController(root); // the window's from here on
        kit::Window window;
        window.setRootViewController(&navigation);
        window.makeKeyAndVisible();
        auto* pushed = new PushedScreen;
        navigation.pushViewController(pushed, false);
        // The model frame is final at once; the widget shows the slide.
        QVERIFY(pushed->view()->x() > 0);
        QTRY_COMPARE(pushed->view()->x(), 0);
        QTRY_VERIFY(pushed->isAppeared());

        // The pop deletes the pushed screen, and QPointer turns null when it goes, which the later
        // QTRY_VERIFY(!watched) waits for.
        QPointer<PushedScreen> watched(pushed);
        const QPoint edge(5, 400);
        // Takes the widget at x 5 from the window's left edge, where an edge drag has to start.
        QWidget* strip = window.childAt(edge);
        QVERIFY(strip);
        QTest::mousePress(strip, Qt::LeftButton, {}, strip->mapFrom(&window, edge));
        // Moves in 40-pixel steps to x 240, so the drag is 235 pixels long.
        for (int x = 40; x <= 240; x += 40)
            QTest::mouseMove(strip, strip->mapFrom(&window, QPoint(x, 400)));
        QTest::mouseRelease(strip, Qt::LeftButton, {}, strip->mapFrom(&window, QPoint(240, 400)));
        QTRY_VERIFY(root->isAppeared());
        QTRY_VERIFY(!watched);
        QVERIFY(navigation.isNavigationBarHidden());
    }
};

int main(int argc, char** argv)
{
    // The QApplication is needed on both paths, since layoutLine builds real views.
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--layout"))) {
        std::printf("%s\n", qPrintable(layoutLine()));
        return 0;
    }
    BaseScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_basescreens.moc"
