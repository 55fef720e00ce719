/*
 * Tests the writing catalog screen: its grid for each interface language, the form each tile
 * opens, the one-off store-review request, and a path through pinning, history and detail.
 * CatalogFixture builds a window whose navigation controller has a QVCategoryViewController as its
 * root, and taps reach tiles and bar buttons as touches through the window. init gives each test a
 * fresh temporary home and reset defaults, with animations off. The position tables list, in tile
 * order, the description that describe() must give for the form each tile opens; expectedSections
 * splits a table into sections and localizes its titles.
 */
#include "app/QVNavigationController.h"
#include "services/QVLocalization.h"
#include "services/QVToast.h"
#include "support/AnimationsOn.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/TableTouch.h"
#include "support/Touch.h"
#include "support/WaitBounds.h"
#include "support/Windows.h"
#include "widgets/RZPopMenu.h"
#include "writing/QVArticleViewController.h"
#include "writing/QVCategoryHIstoryViewController.h"
#include "writing/QVCategorySaveReadTool.h"
#include "writing/QVHIstoryDetailViewController.h"
#include "writing/QVCategoryCollectionViewCell.h"
#include "writing/QVCategoryViewController.h"
#include "writing/QVEmailViewController.h"
#include "writing/QVFestivalViewController.h"
#include "writing/QVHeaderCollectionReusableView.h"
#include "writing/QVMonstellationViewController.h"
#include "writing/QVNormalContentViewController.h"
#include "writing/QVStoryViewController.h"
#include "writing/QVToolList.h"
#include "writing/QVTrViewController.h"

#include "kit/core/UserDefaults.h"
#include "kit/system/StoreReview.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

#include <QtTest>
#include <memory>

namespace {

// Defaults are reset in init and cleanup, so each test sees only the keys it writes itself.
kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

struct CatalogFixture {
    explicit CatalogFixture(const QString& language)
    {
        // The language is written before the catalog is created, so it is already stored when the
        // catalog is built and shown.
        defaults().setObject(language, QStringLiteral("configurationLanguage"));
        catalog = new QVCategoryViewController;
        navigation = new QVNavigationController(catalog);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
    }
    ~CatalogFixture() { delete navigation; }

    // A finger on the tile: scrolled into sight, tapped through the window.
    void tapTile(int section, int item)
    {
        // Scrolling without animation leaves the tile in place at once, and processEvents lets
        // layout run before the cell is looked up; the QVERIFY stops on a tile that still has no
        // cell.
        catalog->colV->scrollToItemAtIndexPath({section, item}, kit::CollectionView::ScrollPosition::CenteredVertically, false);
        QCoreApplication::processEvents();
        kit::CollectionViewCell* cell = catalog->colV->cellForItemAtIndexPath({section, item});
        QVERIFY(cell);
        // Taps the cell's centre in its own coordinates: half its frame width and height.
        touch::tap(cell, QPoint(int(cell->frame().width / 2), int(cell->frame().height / 2)));
    }

    // A finger on a button of the navigation bar.
    void tapBar(bool left)
    {
        // In this file the left button leads back and the right one opens the "more" menu.
        kit::Button* button = left ? navigation->navigationBar()->leftButton() : navigation->navigationBar()->rightButton();
        QVERIFY(button && button->isVisible());
        touch::tap(button, button->rect().center());
    }
    // The top screen's "more" menu, opened by its bar button, and its row tapped.
    void tapMoreRow(int row)
    {
        // Only screens of this class carry the menuV that the menu is read from.
        auto* form = qobject_cast<QVBaseCategoryViewController*>(navigation->topViewController());
        QVERIFY(form);
        tapBar(false);
        // A QPointer becomes null once the menu is deleted, which the last QTRY_VERIFY waits for
        // after the row is chosen.
        QPointer<RZPopMenu> menu = form->menuV;
        QTRY_VERIFY(menu && menu->isShow());
        tapTableRow(menu->menuView(), row);
        QTRY_VERIFY(!menu);
    }

    kit::Window window;
    QVCategoryViewController* catalog = nullptr;
    QVNavigationController* navigation = nullptr;
};

// What a form the catalog opened is: "Class type title".
QString describe(kit::ViewController* controller)
{
    // Class, type and title tell apart the tiles that share a form class; other forms are named by
    // class alone, and a null controller gives "nothing".
    if (auto* form = qobject_cast<QVNormalContentViewController*>(controller))
        return QStringLiteral("QVNormalContentViewController %1 %2").arg(form->type).arg(form->title());
    if (auto* form = qobject_cast<QVStoryViewController*>(controller))
        return QStringLiteral("QVStoryViewController %1 %2").arg(form->type).arg(form->title());
    return controller ? QString::fromLatin1(controller->metaObject()->className()) : QStringLiteral("nothing");
}

// The position table: what every tile opens, by layout.
const QStringList kFullLayout{
    "QVNormalContentViewController 0 categoryBigTitle1-1", "QVArticleViewController",
    "QVStoryViewController 0 categoryBigTitle1-3",         "QVNormalContentViewController 1 categoryBigTitle1-4",
    "QVNormalContentViewController 2 categoryBigTitle1-5", "QVNormalContentViewController 3 categoryBigTitle1-6",
    "|",
    "QVStoryViewController 1 categoryBigTitle2-1",         "QVTrViewController",
    "QVEmailViewController",                               "QVNormalContentViewController 4 categoryBigTitle2-4",
    "QVNormalContentViewController 5 categoryBigTitle2-5",
    "|",
    "QVStoryViewController 2 categoryBigTitle3-1",         "QVStoryViewController 3 categoryBigTitle3-2",
    "QVFestivalViewController",
    "|",
    "QVNormalContentViewController 6 categoryBigTitle4-1", "QVNormalContentViewController 7 categoryBigTitle4-2",
    "QVMonstellationViewController",                       "QVNormalContentViewController 9 categoryBigTitle4-5"};
// kFullLayout without the e-mail and star-sign tiles: 6, 4, 3 and 3 tiles, 16 in all, against the
// 18 of kFullLayout.
const QStringList kShortLayout{
    "QVNormalContentViewController 0 categoryBigTitle1-1", "QVArticleViewController",
    "QVStoryViewController 0 categoryBigTitle1-3",         "QVNormalContentViewController 1 categoryBigTitle1-4",
    "QVNormalContentViewController 2 categoryBigTitle1-5", "QVNormalContentViewController 3 categoryBigTitle1-6",
    "|",
    "QVStoryViewController 1 categoryBigTitle2-1",         "QVTrViewController",
    "QVNormalContentViewController 4 categoryBigTitle2-4", "QVNormalContentViewController 5 categoryBigTitle2-5",
    "|",
    "QVStoryViewController 2 categoryBigTitle3-1",         "QVStoryViewController 3 categoryBigTitle3-2",
    "QVFestivalViewController",
    "|",
    "QVNormalContentViewController 6 categoryBigTitle4-1", "QVNormalContentViewController 7 categoryBigTitle4-2",
    "QVNormalContentViewController 9 categoryBigTitle4-5"};

// The table as sections of expected descriptions, title keys put into the language.
std::vector<QStringList> expectedSections(const QStringList& table)
{
    // The list starts with one section, and each "|" opens the next, so three separators give four
    // sections.
    std::vector<QStringList> sections(1);
    for (const QString& entry : table) {
        if (entry == "|") {
            sections.emplace_back();
            continue;
        }
        // Three-word entries get their title key localized, e.g. "QVStoryViewController 0
        // categoryBigTitle1-3" keeps class and type and takes the translated title; one-word
        // entries stay as they are.
        QStringList words = entry.split(' ');
        if (words.size() == 3)
            words[2] = localizedString(words[2]);
        sections.back().append(words.join(' '));
    }
    return sections;
}

} // namespace

// `home` is rebuilt in init and dropped in cleanup, so each test writes its files to a fresh
// temporary home.
class CatalogTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;

private slots:
    void init()
    {
        home = std::make_unique<TempHome>();
        qputenv("TALQO_LANGUAGES", "en-US");
        kit::UserDefaults::resetStandardForTesting();
        // With animations off, pushes and pops finish at once; personPath turns them back on for
        // itself with AnimationsOn.
        kit::View::setAnimationsEnabled(false);
    }
    void cleanup()
    {
        // Defaults are reset before the temporary home goes, the reverse of the order used in
        // init.
        kit::UserDefaults::resetStandardForTesting();
        home.reset();
    }

    void layoutAndLook_data();
    void layoutAndLook();
    void everyTileOpensItsForm_data();
    void everyTileOpensItsForm();
    void storeReviewOncePerFlag();
    void personPath();
};

void CatalogTest::layoutAndLook_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<QString>("title");
    // zh-Hans shows the 18 tiles of kFullLayout; the other two languages show the 16 of
    // kShortLayout.
    QTest::newRow("zh-Hans") << "zh-Hans" << 18 << "AI写作";
    QTest::newRow("zh-Hant") << "zh-Hant" << 16 << "AI寫作";
    QTest::newRow("en") << "en" << 16 << "AI Writing";
}

// Two 173 x 78 tiles a row inside 10-point margins on a 375-point screen, 40-point headers.
void CatalogTest::layoutAndLook()
{
    QFETCH(QString, language);
    QFETCH(int, tiles);
    QFETCH(QString, title);
    CatalogFixture f(language);
    QTRY_VERIFY(f.catalog->isAppeared());
    QCOMPARE(f.catalog->titleL->text(), title);
    // The grid starts below the 88-point top and stops 83 points above the bottom of an 812-point
    // screen: 812 - 88 - 83 = 641 points high.
    QCOMPARE(f.catalog->colV->frame(), (kit::Rect{0, 88, 375, 812 - 88 - 83}));
    int count = 0;
    for (int s = 0; s < f.catalog->colV->numberOfSections(); ++s)
        count += f.catalog->colV->numberOfItemsInSection(s);
    QCOMPARE(count, tiles);

    const kit::Rect first = f.catalog->colV->frameForItemAtIndexPath({0, 0});
    const kit::Rect second = f.catalog->colV->frameForItemAtIndexPath({0, 1});
    QCOMPARE(first.size(), (kit::Size{173, 78}));
    // The first tile sits directly below the 40-point header of its section.
    QCOMPARE(first.y, 40.0);
    QCOMPARE(second.y, first.y);
    QVERIFY(second.x - first.maxX() >= 8);
    // Two 173-point tiles and an 8-point gap span 354 points, so a row that starts at 0 ends
    // within 355.
    QVERIFY(first.x >= 0 && second.maxX() <= 355);
    // The third tile opens the second row, 8 points below the first: 40 + 78 + 8 = 126.
    QCOMPARE(f.catalog->colV->frameForItemAtIndexPath({0, 2}).y, first.maxY() + 8);

    auto* tile = qobject_cast<QVCategoryCollectionViewCell*>(f.catalog->colV->cellForItemAtIndexPath({0, 0}));
    QVERIFY(tile);
    QCOMPARE(tile->categoryL->text(), localizedString("categoryBigTitle1-1"));
    QCOMPARE(tile->startBtn->title(), localizedString("categorySatrt"));
    QVERIFY(!tile->typeImgV->image().isNull());
    saveSnapshot(&f.window, "writing-catalog-" + language);
    // Scrolls to the last tile of the last section so the second snapshot shows the end of the
    // grid.
    const int last = f.catalog->colV->numberOfSections() - 1;
    f.catalog->colV->scrollToItemAtIndexPath({last, f.catalog->colV->numberOfItemsInSection(last) - 1},
                                             kit::CollectionView::ScrollPosition::Bottom, false);
    saveSnapshot(&f.window, "writing-catalog-" + language + "-end");

    // A tile without picture or name: the default picture, no name.
    tile->setDict(QVariantMap{});
    // The tile's own image is compared only by size with the default picture "category2-1-1".
    QCOMPARE(tile->typeImgV->image().size(), kit::Image::named("category2-1-1").size());
    QCOMPARE(tile->categoryL->text(), QString());
}

void CatalogTest::everyTileOpensItsForm_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("pinned");
    // Two rows per language: tiles tapped in their own sections, and again with every tool pinned
    // into a leading commonly-used section.
    for (const char* language : {"zh-Hans", "zh-Hant", "en"}) {
        QTest::addRow("%s from its section", language) << QString(language) << false;
        QTest::addRow("%s from commonly used", language) << QString(language) << true;
    }
}

// Every tile opens the form and type of the position table, from its own section and, when
// every tool is pinned, from the commonly-used section too (matched by name).
void CatalogTest::everyTileOpensItsForm()
{
    QFETCH(QString, language);
    QFETCH(bool, pinned);
    defaults().setObject(language, QStringLiteral("configurationLanguage"));
    // zh-Hans expects the full table; zh-Hant and en expect the short one.
    const std::vector<QStringList> sections = expectedSections(language == "zh-Hans" ? kFullLayout : kShortLayout);
    if (pinned) {
        // Every tool of the layout pinned, listed in table order.
        QVariantList items;
        // Only tools marked shortPlace are pinned outside zh-Hans, so the pinned section matches
        // the table in use: 18 or 16 tiles.
        for (const QVToolItem& tool : toolItems())
            if (language == "zh-Hans" || tool.shortPlace)
                items.append(tool.item());
        QVariantList list = defaultToolList();
        // The pinned section goes in front of the default list, under the title categoryBigTitle0,
        // with "beforeLanguage" stored alongside it.
        list.prepend(QVariantMap{{"type", localizedString("categoryBigTitle0")}, {"category", items}});
        defaults().setObject(QStringLiteral("en-US"), QStringLiteral("beforeLanguage"));
        defaults().setObject(list, kCategoryListKey);
    }
    CatalogFixture f(language);
    QTRY_VERIFY(f.catalog->isAppeared());
    // The pinned section moves every table section down by one.
    const int offset = pinned ? 1 : 0;
    QCOMPARE(f.catalog->colV->numberOfSections(), int(sections.size()) + offset);

    QStringList flat;
    for (const QStringList& section : sections)
        flat += section;
    for (int s = 0; s < int(sections.size()) + offset; ++s) {
        for (int r = 0; r < f.catalog->colV->numberOfItemsInSection(s); ++r) {
            // In the pinned section, row r is the r-th entry of all sections flattened in table
            // order, e.g. row 1 expects "QVArticleViewController"; other rows come from table
            // section s - offset.
            const QString expected = pinned && s == 0 ? flat.at(r) : sections.at(size_t(s - offset)).at(r);
            f.tapTile(s, r);
            kit::ViewController* top = f.navigation->topViewController();
            QVERIFY2(top != f.catalog, qPrintable(QStringLiteral("(%1, %2) opened nothing").arg(s).arg(r)));
            QCOMPARE(describe(top), expected);
            auto* form = qobject_cast<QVFormRoadViewController*>(top);
            QVERIFY(form);
            // The flag is true only for forms opened from the commonly-used section.
            QCOMPARE(form->normalOrCategory, pinned && s == 0);
            f.navigation->popViewControllerAnimated(false);
            // Waits until the catalog is on top again before the next tile is tapped.
            QTRY_COMPARE(f.navigation->topViewController(), static_cast<kit::ViewController*>(f.catalog));
        }
    }
    if (!pinned)
        return;
    // A commonly-used tile whose name is no tool's, or that has no name, opens nothing.
    QVariantList list = defaults().arrayForKey(kCategoryListKey);
    // The commonly-used section is replaced by two tiles: one named with no tool's name and one
    // with no name at all.
    QVariantMap common = list.first().toMap();
    common["category"] = QVariantList{QVariantMap{{"image", "category2-1-1"}, {"des", "no such tool"}},
                                      QVariantMap{{"image", "category2-1-1"}}};
    list[0] = common;
    defaults().setObject(list, kCategoryListKey);
    // After insertNormal, the first two tiles are the two above, and tapping either must leave the
    // catalog on top.
    f.catalog->insertNormal();
    for (int r = 0; r < 2; ++r) {
        f.tapTile(0, r);
        QCOMPARE(f.navigation->topViewController(), static_cast<kit::ViewController*>(f.catalog));
    }
}

// The launch flags a review on its third run; the catalog asks once, and clears the flag.
void CatalogTest::storeReviewOncePerFlag()
{
    // The flag is set before the catalog first appears.
    defaults().setBool(true, QStringLiteral("alertPinglun"));
    // requestCount is a running total across tests, so only the increase is checked.
    const int before = kit::StoreReviewController::requestCount();
    CatalogFixture f("en");
    QTRY_VERIFY(f.catalog->isAppeared());
    QCOMPARE(kit::StoreReviewController::requestCount(), before + 1);
    QVERIFY(!defaults().boolForKey(QStringLiteral("alertPinglun")));

    // Shown again (back from a form): nothing more.
    f.tapTile(0, 0);
    f.navigation->popViewControllerAnimated(false);
    QTRY_VERIFY(f.catalog->isAppeared());
    QCOMPARE(kit::StoreReviewController::requestCount(), before + 1);
}

// A person's road through the tab: a tile opens its form; the form's "more" menu pins the tool,
// which then shows in the commonly-used section and opens the same form from there; the menu
// opens the history, a row its detail; the back buttons lead home.
void CatalogTest::personPath()
{
    // Animations stay on for the whole of this test, so pushes, pops and the menu run on their
    // real timing.
    const AnimationsOn animations;
    QVChatModels stories;
    // Two story records are saved under "story" before the catalog opens; the history later shows
    // two rows, "the sea" first.
    for (const QString& title : {QStringLiteral("the sea"), QStringLiteral("a fox")}) {
        stories.push_back(std::make_shared<QVChatModel>());
        stories.back()->title = title;
        stories.back()->content = QStringLiteral("Once upon a time, ") + title;
    }
    QVCategorySaveReadTool::saveModels(stories, QStringLiteral("story"));
    CatalogFixture f(QStringLiteral("en"));
    QTRY_VERIFY(f.catalog->isAppeared());
    const int sections = f.catalog->colV->numberOfSections();
    const auto top = [&] { return f.navigation->topViewController(); };

    // In the English layout, tile (0, 2) is the story form of type 0.
    f.tapTile(0, 2);
    QTRY_VERIFY(qobject_cast<QVStoryViewController*>(top()) && top()->isAppeared());
    QCOMPARE(top()->title(), localizedString("categoryBigTitle1-3"));
    // Menu row 0 pins the tool, which sets "haveSetStory".
    f.tapMoreRow(0); // pin
    QVERIFY(defaults().boolForKey(QStringLiteral("haveSetStory")));
    QTRY_VERIFY(!currentOverlay()); // the toast takes every touch while it shows
    f.tapBar(true);
    QTRY_COMPARE(top(), static_cast<kit::ViewController*>(f.catalog));
    QTRY_VERIFY(f.catalog->isAppeared());
    // Back on the catalog, a new leading section holds the one pinned tile.
    QCOMPARE(f.catalog->colV->numberOfSections(), sections + 1);
    QCOMPARE(f.catalog->colV->numberOfItemsInSection(0), 1);
    saveSnapshot(&f.window, QStringLiteral("writing-person-pinned"));

    f.tapTile(0, 0);
    auto* form = qobject_cast<QVStoryViewController*>(top());
    QTRY_VERIFY(form && form->isAppeared());
    // Opened from the pinned section, the form reports normalOrCategory.
    QVERIFY(form->normalOrCategory);
    // Menu row 1 opens the history filed under the form's type.
    f.tapMoreRow(1); // history
    auto* history = qobject_cast<QVCategoryHIstoryViewController*>(top());
    QTRY_VERIFY(history && history->isAppeared());
    QCOMPARE(history->type, QStringLiteral("story"));
    // Rows load after the screen appears, so this waits up to waits::kLoadMs for both.
    QTRY_COMPARE_WITH_TIMEOUT(history->chatTabV->numberOfRowsInSection(0), 2, waits::kLoadMs);
    tapTableRow(history->chatTabV, 0);
    auto* detail = qobject_cast<QVHIstoryDetailViewController*>(top());
    QTRY_VERIFY(detail && detail->isAppeared());
    QCOMPARE(detail->model->title, QStringLiteral("the sea"));

    // Three back taps: detail to history, history to form, form to catalog, and each screen must
    // appear again.
    for (kit::ViewController* expected : {static_cast<kit::ViewController*>(history),
                                          static_cast<kit::ViewController*>(form),
                                          static_cast<kit::ViewController*>(f.catalog)}) {
        f.tapBar(true);
        QTRY_COMPARE(top(), expected);
        QTRY_VERIFY(expected->isAppeared());
    }
    QCOMPARE(strayWindows(), QStringList());
}

QTEST_MAIN(CatalogTest)
#include "tst_catalog.moc"
