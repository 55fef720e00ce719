/*
 * Builds the home, library and connect page controllers inside a temporary English home with
 * animations off. It checks their frames and background colours, and how the home page's title bar
 * and page container stay in step. The expected frames assume a 375 by 812 screen, with a 44-point
 * status bar, a 44-point title bar and an 83-point bottom area. One test swaps the current
 * ScreenProfile for one without a window scene and restores it right after loading the view.
 */
#include "app/QVConnectViewController.h"
#include "app/QVHelpViewController.h"
#include "app/QVHomeViewController.h"
#include "app/QVLibraryViewController.h"
#include "services/QVLayout.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/Touch.h"
#include "toolbox/QVToolboxViewController.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/core/ScreenProfile.h"
#include "kit/ui/SegmentedTitleDataSource.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Window.h"

#include <QtTest>
#include <memory>

class TestPages : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;

private slots:
    void init()
    {
        // A fresh home for each test keeps defaults written by one test from reaching the next.
        // Cleanup resets the standard defaults before the home is removed.
        home = TempHome::withLanguage(QStringLiteral("en"));
        kit::View::setAnimationsEnabled(false);
    }
    void cleanup()
    {
        kit::UserDefaults::resetStandardForTesting();
        home.reset();
    }

    // Three titles over three pages; the toolbox page comes first, paging (by a title or by the
    // container) reaches the plain help page and the discussion page.
    void homePageShowsThreePages()
    {
        auto* page = new QVHomeViewController;
        kit::Window window;
        window.setRootViewController(page);
        window.makeKeyAndVisible();
        // Appearing happens through the event loop, so the test polls for it rather than checking
        // once.
        QTRY_VERIFY(page->isAppeared());

        QCOMPARE(page->view()->backgroundColor(), QColor("#F3F6F4"));
        QCOMPARE(page->homeTouchV->frame(), (kit::Rect{0, 44, 375, 44}));
        // The container starts below the status bar and title bar at 88, and its height is 812 −
        // 83 − 88 = 641.
        QCOMPARE(page->homeSuperV()->frame(), (kit::Rect{0, 88, 375, 812 - 83 - 88}));
        QCOMPARE(page->homeTouchV->numberOfItems(), 3);
        QCOMPARE(page->homeTouchV->titleLabelAtIndex(1)->text(), QString("Help"));
        QCOMPARE(page->homeTouchSource, page->homeTitleSource);
        QCOMPARE(page->homeSuperV()->numberOfLists(), 3);
        QCOMPARE(page->homeTouchV->titleLabelAtIndex(0)->textColor(), QColor(Qt::black));
        QCOMPARE(page->homeTouchV->titleLabelAtIndex(1)->textColor(), QColor("#ABABAB"));
        QCOMPARE(page->homeTouchV->indicator()->frame().width, 50.0);
        QVERIFY(dynamic_cast<QVToolboxViewController*>(page->homeSuperV()->listAtIndex(0)));
        saveSnapshot(&window, QStringLiteral("home-page"));

        // A tap on the second title pages there.
        touch::tap(page->homeTouchV, QPoint(375 / 2, 22));
        QTRY_COMPARE(page->homeSuperV()->currentIndex(), 1);
        auto* help = dynamic_cast<QVHelpViewController*>(page->homeSuperV()->listAtIndex(1));
        QVERIFY(help);
        QCOMPARE(help->listView()->backgroundColor(), QColor("#F3F6F4"));
        QCOMPARE(page->homeTouchV->titleLabelAtIndex(1)->textColor(), QColor(Qt::black));

        // Paging the container selects the title.
        page->homeSuperV()->scrollToIndex(2, false);
        QTRY_COMPARE(page->homeTouchV->selectedIndex(), 2);
        QVERIFY(page->homeSuperV()->listAtIndex(2));
        QVERIFY(!dynamic_cast<QVHelpViewController*>(page->homeSuperV()->listAtIndex(2)));
    }

    void homePageWithoutWindowScene()
    {
        const kit::ScreenProfile saved = kit::ScreenProfile::current();
        kit::ScreenProfile profile = saved;
        profile.hasWindowScene = false;
        kit::ScreenProfile::setCurrent(profile);
        QVHomeViewController page;
        page.loadViewIfNeeded();
        // The original profile goes back right after loading, so the layout checked below was made
        // without a window scene, and later tests see the old profile.
        kit::ScreenProfile::setCurrent(saved);
        QCOMPARE(page.homeTouchV->frame().y, 0.0);
        // Without a window scene the title bar sits at y 0. The container below it spans the
        // screen less 49 at the bottom and the 44-point title height.
        QCOMPARE(page.homeSuperV()->frame(), (kit::Rect{0, 44, kScreenWidth(), kScreenHeight() - 49 - 44}));
    }

    void otherPages()
    {
        QVLibraryViewController library;
        QCOMPARE(library.listView()->backgroundColor(), QColor("#F3F6F4"));
        QVERIFY(!library.leftV->parentWidget());
        QVConnectViewController empty;
        QCOMPARE(empty.view()->backgroundColor(), QColor(Qt::black));
        QVERIFY(empty.view()->subviews().empty());
    }
};

QTEST_MAIN(TestPages)
#include "tst_pages.moc"
