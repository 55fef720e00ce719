/*
 * Drives the first-run guide screen through its controller: a window holds a navigation controller
 * whose root is the guide, its pages are 375 by 812 points, and each case inspects the guide's
 * page collection, its scrollRow and its button. makeGuide must run first in every case, since it
 * sets an English temporary home and builds the window; cleanup then tears both down so the next
 * case starts afresh. Animations are off for the whole run except where an AnimationsOn guard
 * turns them on for one case, so most offsets settle at once.
 */
#include "support/AnimationsOn.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/Touch.h"
#include "support/Windows.h"

#include "app/QVGuidePicCollectionViewCell.h"
#include "app/QVGuideViewController.h"
#include "app/QVNavigationController.h"
#include "app/QVTabBarController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Window.h"

#include <QtTest>
#include <memory>

class GuideTest : public QObject {
    Q_OBJECT
private slots:
    // With animations off, setContentOffset and button clicks take effect at once, which the exact
    // comparisons in most cases rely on.
    void initTestCase() { kit::View::setAnimationsEnabled(false); }

    // Rows fix the picture choice by exact language tag and screen height: for zh-Hans, 812 picks
    // the X set and 811 the plus set, a missing language falls back to the English set, and a tag
    // with a region such as zh-Hans-CN gets English too.
    void pictureSets_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("height");
        QTest::addColumn<QStringList>("pictures");
        QTest::newRow("zh-Hant 667") << "zh-Hant" << 667.0 << QStringList{"guide1plusHant", "guide2plusHant", "guide3plusHant"};
        QTest::newRow("zh-Hant 844") << "zh-Hant" << 844.0 << QStringList{"guide1XHant", "guide2XHant", "guide3XHant"};
        QTest::newRow("zh-Hans 812") << "zh-Hans" << 812.0 << QStringList{"guide1X", "guide2X", "guide3X"};
        QTest::newRow("zh-Hans 811") << "zh-Hans" << 811.0 << QStringList{"guide1plus", "guide2plus", "guide3plus"};
        QTest::newRow("en 896") << "en" << 896.0 << QStringList{"guide1XEn", "guide2XEn", "guide3XEn"};
        QTest::newRow("none counts as en") << QString() << 736.0 << QStringList{"guide1plusEn", "guide2plusEn", "guide3plusEn"};
        QTest::newRow("region code is not matched") << "zh-Hans-CN" << 812.0 << QStringList{"guide1XEn", "guide2XEn", "guide3XEn"};
    }
    void pictureSets()
    {
        QFETCH(QString, language);
        QFETCH(double, height);
        QFETCH(QStringList, pictures);
        QCOMPARE(QVGuideViewController::guidePicturesFor(language, height), pictures);
    }

    // Each row is an offset in page widths: scrollRow goes to the nearer page, with exactly half
    // counting forward, so 1.4 gives 1, 1.5 gives 2 and 0.49 gives 0.
    void dragPositionCountsAsNearerPage_data()
    {
        QTest::addColumn<double>("pages");
        QTest::addColumn<int>("row");
        QTest::newRow("1.4 widths") << 1.4 << 1;
        QTest::newRow("1.5 widths") << 1.5 << 2;
        QTest::newRow("0.49 widths") << 0.49 << 0;
    }
    void dragPositionCountsAsNearerPage()
    {
        QFETCH(double, pages);
        QFETCH(int, row);
        auto* guide = makeGuide();
        // 375 is one page width here, so a row of 1.5 becomes an offset of 562.5.
        guide->guideCollectionView->setContentOffset({pages * 375, 0});
        QCOMPARE(guide->scrollRow, row);
    }

    void buttonAfterSwipingBackTurnsThePage()
    {
        auto* guide = makeGuide();
        QCOMPARE(guide->pics.size(), 3);
        // The button sits 25 points in from each side, so its width is 375 minus 50.
        QCOMPARE(guide->guideButton->frame(), (kit::Rect{25, 597, 325, 107}));
        guide->guideCollectionView->setContentOffset({2 * 375, 0});
        QCOMPARE(guide->scrollRow, 2);
        // Moving back to the middle page resets scrollRow, so the click below must advance to the
        // last page rather than leave the guide.
        guide->guideCollectionView->setContentOffset({1 * 375, 0}); // swiped back
        QTest::mouseClick(guide->guideButton, Qt::LeftButton);
        QCOMPARE(guide->scrollRow, 2);
        QTRY_COMPARE(guide->guideCollectionView->contentOffset().x, 750.0);
        // The root is still the navigation controller, so the click turned the page instead of
        // opening the tabs.
        QVERIFY(dynamic_cast<QVNavigationController*>(window->rootViewController())); // still the guide
    }

    // One screen-sized cell per picture, from the collection's reuse pool; the second page's cell
    // is built only once it comes into sight.
    void pagesAreCollectionCells()
    {
        auto* guide = makeGuide();
        kit::CollectionView* pages = guide->guideCollectionView;
        QCOMPARE(pages->numberOfItemsInSection(0), 3);
        QCOMPARE(pages->frameForItemAtIndexPath(kit::IndexPath::forItem(2, 0)), (kit::Rect{750, 0, 375, 812}));
        QCOMPARE(pages->contentSize(), (kit::Size{3 * 375, 812}));
        auto* first = qobject_cast<QVGuidePicCollectionViewCell*>(pages->cellForItemAtIndexPath(kit::IndexPath::forItem(0, 0)));
        QVERIFY(first);
        QCOMPARE(first->reuseIdentifier(), QStringLiteral("QVGuidePicCollectionViewCell"));
        // The English home and the 812-point height give the XEn set, so the first cell shows its
        // first picture.
        QCOMPARE(first->chatImg, kit::Image::named(QStringLiteral("guide1XEn")));
        QCOMPARE(first->chatImgV->frame(), (kit::Rect{0, 0, 375, 812}));
        // Cells exist only for visible items; item 1 has none until it is scrolled into view.
        QVERIFY(!pages->cellForItemAtIndexPath(kit::IndexPath::forItem(1, 0)));
        QTest::mouseClick(guide->guideButton, Qt::LeftButton);
        QTRY_COMPARE(pages->contentOffset().x, 375.0);
        auto* second = qobject_cast<QVGuidePicCollectionViewCell*>(pages->cellForItemAtIndexPath(kit::IndexPath::forItem(1, 0)));
        QVERIFY(second);
        QCOMPARE(second->chatImg, kit::Image::named(QStringLiteral("guide2XEn")));
    }

    // A person drags the first page aside, turns back with a drag, then presses the button
    // through to the last page and on into the tabs.
    void dragsAndTheButton()
    {
        // With animations on, the drags and taps go through the scroll view's own snapping, which
        // is why every offset check below uses QTRY.
        const AnimationsOn animations;
        auto* guide = makeGuide();
        kit::CollectionView* pages = guide->guideCollectionView;
        // A press, five evenly spaced moves and a release, so the scroll view sees a gesture
        // rather than a jump; 300 to 60 crosses 240 points, more than half of a 375-point page.
        const auto drag = [&](int from, int to) {
            touch::press(pages, QPoint(from, 300));
            for (int step = 1; step <= 5; ++step)
                touch::move(pages, QPoint(from + (to - from) * step / 5, 300));
            touch::release(pages, QPoint(to, 300));
        };
        drag(300, 60);
        QTRY_COMPARE(pages->contentOffset().x, 375.0);
        QCOMPARE(guide->scrollRow, 1);
        drag(60, 300);
        QTRY_COMPARE(pages->contentOffset().x, 0.0);
        QCOMPARE(guide->scrollRow, 0);

        const QPoint button = guide->guideButton->rect().center();
        touch::tap(guide->guideButton, button);
        QTRY_COMPARE(pages->contentOffset().x, 375.0);
        touch::tap(guide->guideButton, button);
        QTRY_COMPARE(pages->contentOffset().x, 750.0);
        QCOMPARE(guide->scrollRow, 2);
        // A tap on the last page leaves the guide: the root becomes the tab bar controller on its
        // third tab, the guideView default is set, and no extra window remains.
        touch::tap(guide->guideButton, button);
        auto* tabs = dynamic_cast<QVTabBarController*>(window->rootViewController());
        QVERIFY(tabs);
        QCOMPARE(tabs->selectedIndex(), 2);
        QVERIFY(kit::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("guideView")));
        QCOMPARE(strayWindows(), QStringList());
    }

    // The arrow keys turn the pages at once, before anything on the guide has been clicked.
    void arrowKeysTurnPagesFromTheStart()
    {
        auto* guide = makeGuide();
        // Key clicks go to the window handle, so it must be exposed first; nothing is clicked
        // beforehand, so the keys must work without focus being given.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        kit::CollectionView* pages = guide->guideCollectionView;
        QTest::keyClick(window->windowHandle(), Qt::Key_Right);
        QTRY_COMPARE(pages->contentOffset().x, 375.0);
        QTest::keyClick(window->windowHandle(), Qt::Key_Left);
        QTRY_COMPARE(pages->contentOffset().x, 0.0);
    }

    // The base screen's background stays under the pages: a page without its picture shows it,
    // not black. While every page has its picture the background is not drawn at all.
    void pageWithoutPictureShowsTheBackground()
    {
        auto* guide = makeGuide();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // While every picture loads, the guide's own background image view stays hidden.
        QVERIFY(guide->chatImgV->isViewHidden());
        guide->pics[1] = QStringLiteral("noSuchGuidePicture");
        // Reloading makes the middle cell pick up the missing name, so its picture stays empty.
        guide->guideCollectionView->reloadData();
        QTest::mouseClick(guide->guideButton, Qt::LeftButton);
        QTRY_COMPARE(guide->guideCollectionView->contentOffset().x, 375.0);
        const QImage shown = window->grab().toImage();
        saveSnapshot(window.get(), QStringLiteral("guide-page-without-picture"));
        const QImage background = kit::Image::named(QStringLiteral("vipdi")).toQImage();
        for (const QPoint at : {QPoint(187, 60), QPoint(20, 400), QPoint(350, 780)}) {
            // Points are in 375-point coordinates and are scaled to each image's pixel width; a
            // 1125-pixel-wide grab, for instance, turns (187, 60) into (561, 180).
            const QColor expected = background.pixelColor(at * (background.width() / 375.0));
            const QColor seen = shown.pixelColor(at * (shown.width() / 375.0));
            // The expected colour must not be black, so a black gap cannot pass; each channel may
            // differ by 2 to allow for scaling.
            QVERIFY2(expected != QColor(Qt::black) && qAbs(seen.red() - expected.red()) <= 2
                         && qAbs(seen.green() - expected.green()) <= 2 && qAbs(seen.blue() - expected.blue()) <= 2,
                     qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                    .arg(at.x()).arg(at.y()).arg(seen.name(), expected.name())));
        }
    }

    // The window is destroyed before the temporary home it was made in.
    void cleanup() { window.reset(); home.reset(); }

private:
    // The home is set to English before the window is built, and the controllers are handed to the
    // window, so only the pointer to the guide comes back.
    QVGuideViewController* makeGuide()
    {
        home = TempHome::withLanguage(QStringLiteral("en"));
        window = std::make_unique<kit::Window>();
        auto* guide = new QVGuideViewController;
        window->setRootViewController(new QVNavigationController(guide));
        window->makeKeyAndVisible();
        return guide;
    }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<kit::Window> window;
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(GuideTest)
#include "tst_guide.moc"
