/*
 * Drives the writing catalog and its tool forms through a navigation controller in a real window
 * to check how pinning a tool to the commonly-used section, or unpinning it, rewrites the stored
 * tool list, the per-tool pin flags and the catalog on screen. Each test starts from a fresh
 * temporary home and reset user defaults in init and cleanup. CatalogFixture shows the catalog and
 * counts insert notifications, and ToolForm is a minimal form whose first menu row toggles the pin
 * and whose other rows open history. The data-driven tests cover the default list per language,
 * toggling from many stored states, the list and flags after a language change or damage, and the
 * layout and rows of the more menu.
 */
#include "app/QVNavigationController.h"
#include "services/QVLocalization.h"
#include "support/Snapshot.h"
#include "support/TableTouch.h"
#include "support/TempHome.h"
#include "support/Touch.h"
#include "widgets/RZPopMenu.h"
#include "widgets/RZPopMenuCell.h"
#include "writing/QVBaseCategoryViewController.h"
#include "writing/QVCategoryHIstoryViewController.h"
#include "writing/QVCategoryViewController.h"
#include "writing/QVToolList.h"

#include "kit/core/NotificationCenter.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

#include <QtTest>
#include <memory>

namespace {

// Every helper and test reads and writes this one standard store, which init and cleanup reset
// around each test.
kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Finds a tool by an id made of its S and k fields joined by a dash, so "1-3" matches S 1 and k 3;
// an unknown id aborts the whole run through qFatal rather than failing one row.
const QVToolItem& tool(const QString& id)
{
    for (const QVToolItem& t : toolItems())
        if (QStringLiteral("%1-%2").arg(t.S).arg(t.k) == id)
            return t;
    qFatal("no tool %s", qPrintable(id));
}

// A form of one tool: what every writing form does with its menu rows, and nothing else.
class ToolForm final : public QVBaseCategoryViewController, public QVBaseCategoryViewControllerDelegate {
public:
    // Keeps a reference to the tool, so the referenced item must outlive the form; the title comes
    // from the tool's description key.
    explicit ToolForm(const QVToolItem& tool)
        : item(tool)
    {
        setTitle(localizedString(tool.desKey()));
    }
    // Records every row it receives so tests can check what the menu delivered; row 0 flips the
    // pin using the tool's flag key and stored item, and any other row opens the history under the
    // tool's history key.
    void menuItemClick(int row) override
    {
        rows.push_back(row);
        if (row == 0)
            toggleCommonlyUsed(item.pinFlag, item.item());
        else
            openHistory(item.historyKey);
    }
    std::vector<int> rows;

protected:
    // Runs the base setup first, then makes the form its own delegate so menu taps reach
    // menuItemClick, and builds the rows from the current pin flag, which is why a flag must be
    // set before the view loads.
    void setUpUI() override
    {
        QVBaseCategoryViewController::setUpUI();
        baseDelegate = this;
        setUpMenuArr(item.pinFlag);
    }

private:
    const QVToolItem& item;
};

// The catalog as the first tab's root, in a window; forms are pushed over it.
struct CatalogFixture {
    // The navigation controller becomes the window's root, and the observer registered under
    // counter adds one to posts for each insert notification.
    CatalogFixture()
    {
        catalog = new QVCategoryViewController;
        navigation = new QVNavigationController(catalog);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
        kit::NotificationCenter::defaultCenter().addObserver(&counter, kInsertNormalNotification, nullptr,
                                                             [this](const kit::Notification&) { ++posts; });
    }
    ~CatalogFixture() { delete navigation; }

    // Pushes without animation and loads the view at once, so setUpUI has run and menuArr is
    // filled before the caller clicks a row.
    ToolForm* push(const QString& id)
    {
        auto* form = new ToolForm(tool(id));
        navigation->pushViewController(form, false);
        form->loadViewIfNeeded();
        return form;
    }

    kit::Window window;
    QVCategoryViewController* catalog = nullptr;
    QVNavigationController* navigation = nullptr;
    QObject counter;
    int posts = 0;
};

// The stored list with the given tools (most recent first) in a commonly-used section.
QVariantList withCommonlyUsed(const QStringList& ids)
{
    // An empty id list returns the default list untouched: a fully unpinned store is expected to
    // keep no empty commonly-used section. Otherwise the ids become items in the given order, so
    // {"1-3", "4-3"} puts 1-3 first, and the section goes in front of every default section.
    QVariantList list = defaultToolList();
    if (ids.isEmpty())
        return list;
    QVariantList items;
    for (const QString& id : ids)
        items.append(tool(id).item());
    list.prepend(QVariantMap{{"type", localizedString("categoryBigTitle0")}, {"category", items}});
    return list;
}

} // namespace

class PinningTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;

private slots:
    // Each test gets its own temporary home and a fixed system language, then the defaults are
    // reset before the configured language is stored so no earlier test's values leak in;
    // animations are off so pushes and pops finish at once.
    void init()
    {
        home = std::make_unique<TempHome>();
        qputenv("TALQO_LANGUAGES", "zh-Hans-CN");
        kit::UserDefaults::resetStandardForTesting();
        defaults().setObject(QStringLiteral("zh-Hans"), QStringLiteral("configurationLanguage"));
        kit::View::setAnimationsEnabled(false);
    }
    void cleanup()
    {
        // Resets the defaults before removing the temporary home, the reverse of the order init
        // set them up in.
        kit::UserDefaults::resetStandardForTesting();
        home.reset();
    }

    void defaultListFollowsLanguage_data();
    void defaultListFollowsLanguage();
    void pinAndUnpin_data();
    void pinAndUnpin();
    void languageReset_data();
    void languageReset();
    void moreMenu();
};

void PinningTest::defaultListFollowsLanguage_data()
{
    // sizes holds the item count of each section in order, and secondSection the des texts of the
    // second section joined by commas.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QString>("secondSection");
    QTest::newRow("zh-Hans: every tool") << "zh-Hans" << QList<int>{6, 5, 3, 4} << "周报日报,翻译,邮件,回复领导,标题生成";
    QTest::newRow("zh-Hant: no e-mail, no constellation") << "zh-Hant" << QList<int>{6, 4, 3, 3} << "週報日報,翻譯,回覆領導,標題生成";
    QTest::newRow("en") << "en" << QList<int>{6, 4, 3, 3} << "Reports,Translate,Reply to Boss,Title Ideas";
    // With no language stored the short list is built, and the four items of its second section
    // carry empty des texts, hence three bare commas.
    QTest::newRow("none set is the short list") << QString() << QList<int>{6, 4, 3, 3} << ",,,";
}

void PinningTest::defaultListFollowsLanguage()
{
    QFETCH(QString, language);
    QFETCH(QList<int>, sizes);
    QFETCH(QString, secondSection);
    // A null language stores an invalid QVariant instead of a string.
    defaults().setObject(language.isNull() ? QVariant() : QVariant(language), QStringLiteral("configurationLanguage"));
    const QVariantList list = defaultToolList();
    QList<int> counted;
    // Counts the category entries of each section; with zh-Hans this gives 6, 5, 3, 4.
    for (const QVariant& section : list)
        counted.append(int(section.toMap().value("category").toList().size()));
    QCOMPARE(counted, sizes);
    QStringList names;
    for (const QVariant& item : list.at(1).toMap().value("category").toList())
        names.append(item.toMap().value("des").toString());
    QCOMPARE(names.join(','), secondSection);
    // Item 2-4 is drawn by "category3-4-1" wherever it stands.
    const QVariantMap replyLeader = list.at(1).toMap().value("category").toList().at(sizes[1] == 5 ? 3 : 2).toMap();
    QCOMPARE(replyLeader.value("image").toString(), QStringLiteral("category3-4-1"));
    QCOMPARE(replyLeader.value("img").toString(), QStringLiteral("category3-4"));
}

void PinningTest::pinAndUnpin_data()
{
    QTest::addColumn<QStringList>("pinnedBefore"); // pinned through the menu first, in this order
    QTest::addColumn<QString>("storedBefore");     // "kept", "absent" or "empty"
    QTest::addColumn<QString>("toggled");
    QTest::addColumn<bool>("flagBefore");
    QTest::addColumn<QStringList>("commonlyUsed"); // expected, most recent first
    QTest::addColumn<bool>("flagAfter");
    QTest::addColumn<int>("posts");
    QTest::addColumn<QString>("firstRow");

    // The labels the first menu row should show after the toggle: the pin label when the tool ends
    // unpinned, the unpin label when it ends pinned.
    const QString pin = "设为常用", unpin = "取消常用";
    // Each row pins pinnedBefore through the menu, alters the stored list as storedBefore says,
    // forces the toggled tool's flag to flagBefore, and then expects one insert notification, the
    // given commonly-used section and the flipped first row.
    QTest::newRow("pin into no commonly-used section") << QStringList{} << "kept" << "1-3" << false << QStringList{"1-3"} << true << 1 << unpin;
    QTest::newRow("pin in front of others") << QStringList{"2-2", "4-3"} << "kept" << "1-3" << false << QStringList{"1-3", "4-3", "2-2"} << true << 1 << unpin;
    QTest::newRow("unpin one of two") << QStringList{"1-3", "2-2"} << "kept" << "1-3" << true << QStringList{"2-2"} << false << 1 << pin;
    QTest::newRow("unpin the last: the section goes") << QStringList{"1-3"} << "kept" << "1-3" << true << QStringList{} << false << 1 << pin;
    // With a single pinned entry, unpinning removes the whole section, whichever tool the toggled
    // one is.
    QTest::newRow("unpin the last even when it is another tool") << QStringList{"2-2"} << "kept" << "1-3" << true << QStringList{} << false << 1 << pin;
    // Pinning a tool that is already in the section adds a second copy instead of leaving the
    // section as it was.
    QTest::newRow("pin a tool already there") << QStringList{"1-3"} << "kept" << "1-3" << false << QStringList{"1-3", "1-3"} << true << 1 << unpin;
    QTest::newRow("unpin a tool not there keeps the list") << QStringList{"2-2", "4-3"} << "kept" << "1-3" << true << QStringList{"4-3", "2-2"} << false << 1 << pin;
    // Without a stored list the toggle starts from the default list, so pinning adds one
    // commonly-used section to it and unpinning leaves exactly the default.
    QTest::newRow("pin with no list stores the default first") << QStringList{} << "absent" << "3-3" << false << QStringList{"3-3"} << true << 1 << unpin;
    QTest::newRow("unpin with no list stores the default") << QStringList{} << "absent" << "3-3" << true << QStringList{} << false << 1 << pin;
    // A list without a tool is damaged: the default list is stored first, as with none.
    QTest::newRow("pin on an empty list stores the default first") << QStringList{} << "empty" << "3-3" << false << QStringList{"3-3"} << true << 1 << unpin;
    QTest::newRow("unpin on sections without tools stores the default") << QStringList{} << "no tools" << "3-3" << true << QStringList{} << false << 1 << pin;
}

void PinningTest::pinAndUnpin()
{
    QFETCH(QStringList, pinnedBefore);
    QFETCH(QString, storedBefore);
    QFETCH(QString, toggled);
    QFETCH(bool, flagBefore);
    QFETCH(QStringList, commonlyUsed);
    QFETCH(bool, flagAfter);
    QFETCH(int, posts);
    QFETCH(QString, firstRow);

    CatalogFixture f;
    QTRY_VERIFY(f.catalog->isAppeared());
    // Each pin goes through the real menu and the form is popped, so the stored list ends with the
    // last id first.
    for (const QString& id : pinnedBefore) {
        ToolForm* form = f.push(id);
        form->menuItemClick(0);
        f.navigation->popViewControllerAnimated(false);
    }
    // "kept" leaves the list the pins produced; the other cases replace or remove it after the
    // pins.
    if (storedBefore == "absent")
        defaults().removeObjectForKey(kCategoryListKey);
    else if (storedBefore == "empty")
        defaults().setObject(QVariantList{}, kCategoryListKey);
    else if (storedBefore == "no tools")
        defaults().setObject(QVariantList{QVariantMap{{"type", "x"}, {"category", QVariantList{}}}}, kCategoryListKey);
    // The flag is set directly after the pins, so it can disagree with the stored list, as in the
    // row that unpins a tool missing from the section.
    defaults().setBool(flagBefore, tool(toggled).pinFlag);
    // Zeroing here leaves only the notification from the toggle below to be counted.
    f.posts = 0;

    ToolForm* form = f.push(toggled);
    form->menuItemClick(0);
    QCOMPARE(f.posts, posts);
    QCOMPARE(defaults().boolForKey(tool(toggled).pinFlag), flagAfter);
    // The toggle rebuilds the form's menu, so its first row now offers the opposite action while
    // the second stays the history row.
    QCOMPARE(form->menuArr, (QStringList{firstRow, "历史记录"}));
    // The catalog under the form was rebuilt from what the toggle stored, before it returned.
    const QVariantList expected = withCommonlyUsed(commonlyUsed);
    // The stored list, the catalog's model and its collection view's section count must all match
    // the expected list.
    QCOMPARE(defaults().arrayForKey(kCategoryListKey), expected);
    QCOMPARE(f.catalog->categorys, expected);
    QCOMPARE(f.catalog->colV->numberOfSections(), int(expected.size()));
}

void PinningTest::languageReset_data()
{
    QTest::addColumn<QVariant>("beforeLanguage");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("keeps");

    // Every row stores either a list with tool 1-1 pinned or a damaged value, and init sets the
    // system language to zh-Hans-CN, so in these rows only a stored zh-Hans-CN with a well-formed
    // list keeps the pins.
    const QVariant pinned = withCommonlyUsed({"1-1"});
    QTest::newRow("same language keeps pins") << QVariant("zh-Hans-CN") << pinned << true;
    QTest::newRow("another language clears them") << QVariant("en-US") << pinned << false;
    QTest::newRow("first launch clears them") << QVariant() << pinned << false;
    // A beforeLanguage that is not a string is treated like a first launch.
    QTest::newRow("a number is not a language") << QVariant(7) << pinned << false;
    QTest::newRow("damaged: not a list") << QVariant("zh-Hans-CN") << QVariant("broken") << false;
    QTest::newRow("damaged: a section without title")
        << QVariant("zh-Hans-CN") << QVariant(QVariantList{QVariantMap{{"category", QVariantList{}}}}) << false;
    QTest::newRow("damaged: an item with a number")
        << QVariant("zh-Hans-CN")
        << QVariant(QVariantList{QVariantMap{{"type", "x"}, {"category", QVariantList{QVariantMap{{"des", 3}}}}}}) << false;
    // No tile could ever be reached again.
    QTest::newRow("damaged: no sections") << QVariant("zh-Hans-CN") << QVariant(QVariantList{}) << false;
    QTest::newRow("damaged: no tool in any section")
        << QVariant("zh-Hans-CN")
        << QVariant(QVariantList{QVariantMap{{"type", "x"}, {"category", QVariantList{}}},
                                 QVariantMap{{"type", "y"}, {"category", QVariantList{}}}})
        << false;
}

void PinningTest::languageReset()
{
    QFETCH(QVariant, beforeLanguage);
    QFETCH(QVariant, stored);
    QFETCH(bool, keeps);
    // The previous language and the list are stored and every pin flag is set before the catalog
    // exists, so the check happens when it first appears.
    defaults().setObject(beforeLanguage, QStringLiteral("beforeLanguage"));
    defaults().setObject(stored, kCategoryListKey);
    for (const QString& flag : pinFlagKeys())
        defaults().setBool(true, flag);

    CatalogFixture f;
    QTRY_VERIFY(f.catalog->isAppeared());
    // Kept rows expect the stored list back unchanged; all others expect the default list for the
    // current language, in the catalog and in the store alike.
    const QVariantList shown = keeps ? stored.toList() : defaultToolList();
    QCOMPARE(f.catalog->categorys, shown);
    QCOMPARE(defaults().arrayForKey(kCategoryListKey), shown);
    QCOMPARE(f.catalog->colV->numberOfSections(), int(shown.size()));
    // A rebuilt list shows nothing pinned, so no flag stays set.
    QCOMPARE(pinFlagKeys().size(), 19);
    for (const QString& flag : pinFlagKeys())
        QVERIFY2(defaults().boolForKey(flag) == keeps, qPrintable(flag));
    // Whatever the row, the launch records the current language as the previous one for the next
    // launch.
    QCOMPARE(defaults().stringForKey("beforeLanguage"), QStringLiteral("zh-Hans-CN"));
}

// The "more" button opens a 120 x 120 menu of two 60-point rows under it; the rows pin and open
// the history, and a closed menu is freed.
void PinningTest::moreMenu()
{
    // Animations are on here, unlike in init, so the menu's showing and freeing are waited for
    // with QTRY_VERIFY.
    kit::View::setAnimationsEnabled(true);
    CatalogFixture f;
    QTRY_VERIFY(f.catalog->isAppeared());
    // The flag is set before the push so the menu built in setUpUI starts with the unpin row.
    defaults().setBool(true, tool("3-3").pinFlag);
    ToolForm* form = f.push("3-3");
    QTRY_VERIFY(form->isAppeared());
    QVERIFY(form->navigationItem()->rightBarButtonItem());
    QCOMPARE(form->navigationItem()->rightBarButtonItem()->renderingMode(), kit::ImageRenderingMode::AlwaysOriginal);
    QCOMPARE(form->navigationItem()->rightBarButtonItem()->image().isNull(), false);

    // Triggering the bar button opens the menu, and a QPointer follows it so its deletion can be
    // observed.
    form->navigationItem()->rightBarButtonItem()->trigger();
    QPointer<RZPopMenu> menu = form->menuV;
    QVERIFY(menu);
    QTRY_VERIFY(menu->isShow());
    // The expected frame works out to x 230.5, y 98, 120 wide and 120 high.
    QCOMPARE(menu->menuView()->frame(), (kit::Rect{375 - 40 + 15.5 - 120, 44 + 44 + 10, 120, 120}));
    QCOMPARE(menu->menuView()->tag(), 100);
    QCOMPARE(menu->menuViewBgColor(), QColor(0x12, 0x1C, 0x2A));
    // Row 0 is the pin row and row 1 the history row, both RZPopMenuCell.
    auto* first = qobject_cast<RZPopMenuCell*>(menu->menuView()->cellForRowAtIndexPath({0, 0}));
    auto* second = qobject_cast<RZPopMenuCell*>(menu->menuView()->cellForRowAtIndexPath({0, 1}));
    QVERIFY(first && second);
    QCOMPARE(first->labText->text(), QStringLiteral("取消常用"));
    QCOMPARE(second->labText->text(), QStringLiteral("历史记录"));
    QCOMPARE(first->labText->textColor(), QColor(0xEC, 0xDD, 0xE2));
    QCOMPARE(first->frame().height, 60.0);
    // Only the first row draws its separator line; the last row has none.
    QVERIFY(!first->lineView->isHidden());
    QVERIFY(second->lineView->isHidden());
    saveSnapshot(&f.window, QStringLiteral("writing-more-menu"));

    // Row 0 unpins; the menu closes and is freed; the next menu offers to pin.
    tapTableRow(menu->menuView(), 0);
    // The tap reaches the form's delegate method, which records row 0 and clears the flag.
    QCOMPARE(form->rows, std::vector<int>{0});
    QVERIFY(!defaults().boolForKey(tool("3-3").pinFlag));
    QTRY_VERIFY(!menu);

    // A new menu is built from the flag as it now stands, so its first row offers to pin.
    form->moreClick();
    menu = form->menuV;
    QTRY_VERIFY(menu && menu->isShow());
    QCOMPARE(qobject_cast<RZPopMenuCell*>(menu->menuView()->cellForRowAtIndexPath({0, 0}))->labText->text(),
             QStringLiteral("设为常用"));
    // A tap beside the box closes it and frees it too.
    touch::tap(&f.window, QPoint(60, 600));
    QTRY_VERIFY(!menu);

    // Row 1 opens the tool's history, whatever the language.
    form->moreClick();
    menu = form->menuV;
    QTRY_VERIFY(menu && menu->isShow());
    tapTableRow(menu->menuView(), 1);
    // Row 1 pushes a history controller onto the same navigation stack, typed by the 3-3 tool's
    // history key.
    auto* history = qobject_cast<QVCategoryHIstoryViewController*>(f.navigation->topViewController());
    QVERIFY(history);
    QCOMPARE(history->type, QStringLiteral("holidaywishes"));
    QTRY_VERIFY(!menu);
}

QTEST_MAIN(PinningTest)
#include "tst_pinning.moc"
