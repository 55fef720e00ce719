/*
 * Tests the toolbox screen built as the root of the app's navigation controller inside a key
 * window, with the interface language set through user defaults beforehand. Each case gets a fresh
 * temporary home and reset defaults, with animations off. The cases check that the category
 * catalogue and title follow the language, the column frames on an 812-point-tall screen, that a
 * category tap selects exactly one category and swaps the entry list, and that tapping an entry
 * pushes a chat controller carrying that entry's plist name, title, prompt and tips.
 */
#include "app/QVNavigationController.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/TableTouch.h"
#include "support/Windows.h"
#include "toolbox/QVLeftToolBoxTableViewCell.h"
#include "toolbox/QVRightToolBoxTableViewCell.h"
#include "toolbox/QVToolBoxModel.h"
#include "toolbox/QVToolboxChatViewController.h"
#include "toolbox/QVToolboxViewController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Window.h"

#include <QtTest>
#include <memory>

namespace {

// A toolbox root inside the application's navigation controller, in a window.
struct ToolboxFixture {
    explicit ToolboxFixture(const QString& language)
    {
        // A null language writes nothing, so the "unset" data row exercises whatever default the
        // screen picks with no stored setting.
        if (!language.isNull())
            kit::UserDefaults::standardUserDefaults().setObject(language, QStringLiteral("configurationLanguage"));
        toolbox = new QVToolboxViewController;
        navigation = new QVNavigationController(toolbox);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
    }
    // Only the navigation controller is deleted here, before the window member itself is
    // destroyed.
    ~ToolboxFixture() { delete navigation; }

    QString leftTitle(int row) const
    {
        // Returns an empty string when the row has no loaded cell or the cell has no label, so the
        // caller's comparison fails instead of dereferencing null.
        auto* cell = qobject_cast<QVLeftToolBoxTableViewCell*>(toolbox->leftTableV->cellForRowAtIndexPath({0, row}));
        return cell && cell->boxLabel ? cell->boxLabel->text() : QString();
    }

    kit::Window window;
    QVToolboxViewController* toolbox = nullptr;
    QVNavigationController* navigation = nullptr;
};

} // namespace

class TestToolboxScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;

private slots:
    void init()
    {
        home = std::make_unique<TempHome>();
        // Resetting defaults here and in cleanup stops a language written by one case's fixture
        // from leaking into the next.
        kit::UserDefaults::resetStandardForTesting();
        kit::View::setAnimationsEnabled(false);
    }
    void cleanup()
    {
        kit::UserDefaults::resetStandardForTesting();
        home.reset();
    }

    void catalogFollowsLanguage_data();
    void catalogFollowsLanguage();
    void columnsOnA375PointScreen();
    void choosingACategory();
    void choosingAnEntryPushesItsChat_data();
    void choosingAnEntryPushesItsChat();
};

void TestToolboxScreen::catalogFollowsLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("tenth");
    QTest::addColumn<QString>("eleventh");
    QTest::addColumn<double>("fontSize");
    QTest::addColumn<QString>("title");
    QTest::newRow("zh-Hans") << "zh-Hans" << "企业职位" << "点评/评鉴" << 15.0 << "工具箱";
    QTest::newRow("zh-Hant") << "zh-Hant" << "點評/評鑒" << "企業職位" << 15.0 << "工具箱";
    QTest::newRow("en") << "en" << "corporate jobs" << "Review/Evaluation" << 13.0 << "Toolbox";
    // French has no catalogue of its own: the rows fall back to English, but the expected title is
    // empty.
    QTest::newRow("fr shows English") << "fr" << "corporate jobs" << "Review/Evaluation" << 13.0 << "";
    QTest::newRow("unset shows English") << QString() << "corporate jobs" << "Review/Evaluation" << 13.0 << "";
}

void TestToolboxScreen::catalogFollowsLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, tenth);
    QFETCH(QString, eleventh);
    QFETCH(double, fontSize);
    QFETCH(QString, title);
    ToolboxFixture f(language);
    QTRY_VERIFY(f.toolbox->isAppeared());
    QCOMPARE(f.toolbox->models.size(), size_t(11));
    QCOMPARE(f.toolbox->titleL->text(), title);

    // A null language cannot form a file name, so that row's snapshot is saved as "toolbox-unset".
    saveSnapshot(&f.window, QStringLiteral("toolbox-") + (language.isNull() ? QStringLiteral("unset") : language));

    // Scrolling row 10 into view first makes sure cells exist for rows 9 and 10 before their
    // titles are read.
    f.toolbox->leftTableV->scrollToRowAtIndexPath({0, 10}, kit::TableView::ScrollPosition::Bottom, false);
    QCOMPARE(f.leftTitle(9), tenth);
    QCOMPARE(f.leftTitle(10), eleventh);
    auto* cell = qobject_cast<QVLeftToolBoxTableViewCell*>(f.toolbox->leftTableV->cellForRowAtIndexPath({0, 10}));
    // The last category's label is 15 points in both Chinese rows and 13 in the English ones.
    QCOMPARE(cell->boxLabel->font().pointSize(), fontSize);
}

void TestToolboxScreen::columnsOnA375PointScreen()
{
    ToolboxFixture f("en");
    // Height is 812 minus the 88-point top bar minus 83 at the bottom, giving 641. The divider
    // starts 8 points lower and is 16 shorter (625), and the right table starts at 114, leaving a
    // 9-point gap after the 1-point divider.
    QCOMPARE(f.toolbox->leftTableV->frame(), (kit::Rect{0, 88, 104, 812 - 88 - 83}));
    QCOMPARE(f.toolbox->leftRightV->frame(), (kit::Rect{104, 96, 1, 812 - 88 - 83 - 16}));
    QCOMPARE(f.toolbox->rightTableV->frame(), (kit::Rect{114, 88, 238, 812 - 83 - 88}));

    // The first category is selected; the entry rows show title and tips, never the prompt.
    QVERIFY(f.toolbox->models.front()->isSelect);
    auto* row = qobject_cast<QVRightToolBoxTableViewCell*>(f.toolbox->rightTableV->cellForRowAtIndexPath({0, 0}));
    QVERIFY(row);
    QCOMPARE(row->rightLabel->text(), QString("writing advice"));
    QCOMPARE(row->rightDesLabel->text(), f.toolbox->rightModels.front()->tips);
    QCOMPARE(row->startBtn->title(), QString("Start"));
    for (const QObject* child : row->findChildren<kit::Label*>())
        QVERIFY(static_cast<const kit::Label*>(child)->text() != f.toolbox->rightModels.front()->des);
}

void TestToolboxScreen::choosingACategory()
{
    ToolboxFixture f("en");
    QTRY_VERIFY(f.toolbox->isAppeared());
    tapTableRow(f.toolbox->leftTableV, 3);
    QTRY_COMPARE(f.toolbox->rightModels.size(), size_t(1));
    QCOMPARE(f.toolbox->rightModels.front()->plistName, QString("boxChef"));
    // Counts the selected flags so that a second, stale selection would fail the test even though
    // row 3 is selected.
    int selected = 0;
    for (const auto& category : f.toolbox->models)
        selected += category->isSelect ? 1 : 0;
    QCOMPARE(selected, 1);
    QVERIFY(f.toolbox->models[3]->isSelect);
    QCOMPARE(f.toolbox->rightTableV->numberOfRowsInSection(0), 1);

    // The selected category again changes nothing.
    const auto before = f.toolbox->rightModels;
    tapTableRow(f.toolbox->leftTableV, 3);
    // Processing pending events lets any queued reaction to the repeated tap run before the
    // entries are compared.
    QCoreApplication::processEvents();
    QVERIFY(f.toolbox->models[3]->isSelect);
    QCOMPARE(f.toolbox->rightModels, before);
}

void TestToolboxScreen::choosingAnEntryPushesItsChat_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("plistName");
    QTest::addColumn<QString>("title");
    QTest::newRow("popular PPT") << "en" << 0 << 3 << "boxPPT" << "PPT outline generator";
    QTest::newRow("writing aid PPT") << "en" << 1 << 8 << "boxPPT" << "PPT outline generator";
    QTest::newRow("zh-Hant PPT") << "zh-Hant" << 1 << 8 << "boxPPT" << "PPT大綱生成器";
    QTest::newRow("zh-Hant review tenth") << "zh-Hant" << 9 << 0 << "boxNews" << "新聞評論";
}

void TestToolboxScreen::choosingAnEntryPushesItsChat()
{
    QFETCH(QString, language);
    QFETCH(int, category);
    QFETCH(int, row);
    QFETCH(QString, plistName);
    QFETCH(QString, title);
    ToolboxFixture f(language);
    QTRY_VERIFY(f.toolbox->isAppeared());
    // Category 0 is selected when the screen appears, so only other categories need a tap first.
    if (category != 0) {
        tapTableRow(f.toolbox->leftTableV, category);
        QTRY_VERIFY(f.toolbox->models[size_t(category)]->isSelect);
    }
    // The entry is captured before the tap so its prompt and tips can be matched against what the
    // chat controller received.
    const auto entry = f.toolbox->rightModels.at(size_t(row));
    tapTableRow(f.toolbox->rightTableV, row);
    // Two controllers means the toolbox root plus exactly one pushed chat.
    QTRY_COMPARE(f.navigation->viewControllers().size(), size_t(2));
    auto* chat = qobject_cast<QVToolboxChatViewController*>(f.navigation->topViewController());
    QVERIFY(chat);
    QCOMPARE(chat->plistName, plistName);
    QCOMPARE(chat->title(), title);
    QCOMPARE(chat->toolBoxContentPrefix, entry->des);
    QCOMPARE(chat->toolBoxContentTips, entry->tips);
    // The push must not have left any extra top-level window open.
    QCOMPARE(strayWindows(), QStringList());
}

QTEST_MAIN(TestToolboxScreen)
#include "tst_toolboxscreen.moc"
