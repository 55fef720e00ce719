/*
 * Tests the per-tool history archive: QVCategorySaveReadTool saves and reads records keyed by tool
 * name, QVChatArchive gives the file path for each key, and the files are read back both by the
 * code and by an external plist tool. Screen tests push the history list or its detail over a root
 * in a navigation controller. Through it they check the rows shown, clearing, what happens with a
 * damaged file, opening a row, header layout, drag scrolling, and a text too tall to draw whole.
 * Every test runs in a fresh TempHome set to English with animations off. User defaults are reset
 * before that home is removed.
 */
#include "app/QVNavigationController.h"
#include "model/QVChatArchive.h"
#include "support/Drawn.h"
#include "support/Snapshot.h"
#include "support/TableTouch.h"
#include "support/TempHome.h"
#include "support/Touch.h"
#include "support/WaitBounds.h"
#include "support/Windows.h"
#include "writing/QVCategoryHIstoryViewController.h"
#include "writing/QVCategorySaveReadTool.h"
#include "writing/QVHIstoryDetailViewController.h"
#include "writing/QVHIstoryTableViewCell.h"
#include "writing/QVResultTextView.h"

#include "kit/core/UserDefaults.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

namespace {

// The model is shared_ptr-owned, the form saveModels takes in a list.
std::shared_ptr<QVChatModel> record(const QString& title, const QString& content)
{
    auto model = std::make_shared<QVChatModel>();
    model->title = title;
    model->content = content;
    return model;
}

// Flattens records to "title=content" joined by " | ", e.g. "a fox=Once upon a time | a bear=A
// bear slept". shownRows uses the same format, so the two can be compared.
QString describe(const QVChatModels& models)
{
    QStringList rows;
    for (const auto& model : models)
        rows << model->title + "=" + model->content;
    return rows.join(" | ");
}

// Returns an empty array when the file cannot be opened, so "no file" and "empty file" compare
// equal.
QByteArray fileBytes(const QString& key)
{
    QFile file(QVChatArchive::pathForName(key));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A form's history list pushed over a root in a window, as the "more" menu pushes it.
struct HistoryFixture {
    // Builds window, navigation and root, then pushes the list without animation. Each call of
    // haveExistVC bumps disappearances, which rowOpensDetail counts.
    explicit HistoryFixture(const QString& key)
    {
        root = new QVCategoryHIstoryViewController; // any screen will do as the root
        navigation = new QVNavigationController(root);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
        list = new QVCategoryHIstoryViewController;
        list->type = key;
        list->haveExistVC = [this] { ++disappearances; };
        navigation->pushViewController(list, false);
    }
    // Only the navigation controller is deleted here. The window member is destroyed after this
    // body runs.
    ~HistoryFixture() { delete navigation; }

    // Scrolls each row into view before asking for its cell, so a cell exists for it. A row that
    // still has no cell shows as "?", and a list with no rows gives "".
    QString shownRows() const
    {
        QStringList rows;
        for (int row = 0; row < list->chatTabV->numberOfRowsInSection(0); ++row) {
            list->chatTabV->scrollToRowAtIndexPath({0, row}, kit::TableView::ScrollPosition::None, false);
            auto* cell = qobject_cast<QVHIstoryTableViewCell*>(list->chatTabV->cellForRowAtIndexPath({0, row}));
            rows << (cell ? cell->titleLabel->text() + "=" + cell->questionLabel->text() : QStringLiteral("?"));
        }
        return rows.join(" | ");
    }

    kit::Window window;
    QVCategoryHIstoryViewController* root = nullptr;
    QVCategoryHIstoryViewController* list = nullptr;
    QVNavigationController* navigation = nullptr;
    int disappearances = 0;
};

} // namespace

class HistoryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;

private slots:
    // Each test starts with its own home folder and English as the interface language. Animations
    // off keeps pushes, pops and layout from waiting on animation.
    void init()
    {
        home = TempHome::withLanguage(QStringLiteral("en"));
        kit::View::setAnimationsEnabled(false);
    }
    void cleanup()
    {
        // Defaults are reset while the temporary home still exists, then the home is removed.
        kit::UserDefaults::resetStandardForTesting();
        home.reset();
    }

    void storeKeepsOneFilePerTool();
    void standardReaderSeesTheArchive();
    void listShowsWhatIsStored_data();
    void listShowsWhatIsStored();
    void rowOpensDetail();
    void detailOfALongResultScrolls();
    void detailOfATallResult_data();
    void detailOfATallResult();
};

void HistoryTest::storeKeepsOneFilePerTool()
{
    // With nothing saved yet, readModels gives an empty optional rather than an empty list.
    QVERIFY(!QVCategorySaveReadTool::readModels("story"));
    QVCategorySaveReadTool::saveModels({record("a fox", "Once upon a time"), record("a bear", "A bear slept")}, "story");
    QVCategorySaveReadTool::saveModels({record("monday", "Done: tests")}, "dailyreport");
    // Each key gets its own file under Documents, named after the key.
    QVERIFY(QFile::exists(home->path() + "/Documents/story.plist"));
    QCOMPARE(describe(QVCategorySaveReadTool::readModels("story").value()), QString("a fox=Once upon a time | a bear=A bear slept"));
    QCOMPARE(describe(QVCategorySaveReadTool::readModels("dailyreport").value()), QString("monday=Done: tests"));

    // Cleared: an empty array, not "no history".
    QVCategorySaveReadTool::saveModels({}, "story");
    const auto cleared = QVCategorySaveReadTool::readModels("story");
    QVERIFY(cleared && cleared->empty());
}

void HistoryTest::standardReaderSeesTheArchive()
{
    // plistutil is an external tool. The test is skipped where it is absent.
    const QString plistutil = QStandardPaths::findExecutable(QStringLiteral("plistutil"));
    if (plistutil.isEmpty())
        QSKIP("plistutil is not installed (scripts/setup installs it)");
    QVCategorySaveReadTool::saveModels({record("Topic: rain", "Rain fell all night")}, "general");
    QProcess tool;
    // Converts the saved archive to XML so its class names and strings can be searched as text.
    tool.start(plistutil, {"-i", QVChatArchive::pathForName("general"), "-f", "xml"});
    QVERIFY(tool.waitForFinished(waits::kProcessMs));
    QCOMPARE(tool.exitCode(), 0);
    const QString xml = QString::fromUtf8(tool.readAllStandardOutput());
    for (const char* text : {"<string>NSKeyedArchiver</string>", "<string>QVChatModel</string>",
                             "<string>NSMutableArray</string>", "<string>Topic: rain</string>",
                             "<string>Rain fell all night</string>"})
        QVERIFY2(xml.contains(QLatin1String(text)), text);
}

void HistoryTest::listShowsWhatIsStored_data()
{
    QTest::addColumn<QByteArray>("file"); // "" no file, "records" two records, else the bytes written
    QTest::addColumn<QString>("rows");
    QTest::newRow("never generated") << QByteArray() << "";
    QTest::newRow("oldest first") << QByteArray("records") << "first=One | second=Two";
    // Starts like a binary plist but is not one, so reading it must fail.
    QTest::newRow("damaged file") << QByteArray("bplist00 not really") << "";
}

// The list shows the stored records in order; the clear button empties list and file at once.
// A damaged file is kept aside, byte for byte, and the list starts empty.
void HistoryTest::listShowsWhatIsStored()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, rows);
    const QString key = "holidaywishes";
    if (file == "records") {
        QVCategorySaveReadTool::saveModels({record("first", "One"), record("second", "Two")}, key);
    } else if (!file.isEmpty()) {
        // In the damaged case nothing has created Documents yet, so the folder is made before
        // writing.
        QDir().mkpath(home->path() + "/Documents");
        QFile out(QVChatArchive::pathForName(key));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    // Captured before the list opens, so it holds the file exactly as written (empty when there is
    // none).
    const QByteArray before = fileBytes(key);
    HistoryFixture f(key);
    QTRY_VERIFY(f.list->isAppeared());
    QCOMPARE(f.list->title(), QString("History"));
    // The table spans the 375-wide screen and 812 − 88 = 724 points of height.
    QCOMPARE(f.list->chatTabV->frame(), (kit::Rect{0, 0, 375, 812 - 88}));
    QCOMPARE(f.shownRows(), rows);
    // A valid or missing file is left untouched by opening the list.
    if (file.isEmpty() || file == "records") {
        QCOMPARE(fileBytes(key), before);
    } else {
        // A damaged file is moved to "<path>.damaged" with its bytes unchanged, and the original
        // path is gone.
        QVERIFY(!QFile::exists(QVChatArchive::pathForName(key)));
        QFile aside(QVChatArchive::pathForName(key) + ".damaged");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), before);
    }
    auto clear = f.list->navigationItem()->rightBarButtonItem();
    QVERIFY(clear && !clear->image().isNull());
    QCOMPARE(clear->renderingMode(), kit::ImageRenderingMode::AlwaysOriginal);
    if (file == "records")
        saveSnapshot(&f.window, "writing-history-list");

    // Clearing takes effect at once: no rows, and the file reads as an empty list, not as missing.
    clear->trigger();
    QCOMPARE(f.list->chatTabV->numberOfRowsInSection(0), 0);
    const auto stored = QVCategorySaveReadTool::readModels(key);
    QVERIFY(stored && stored->empty());

    // Opened again: still empty.
    HistoryFixture again(key);
    QTRY_VERIFY(again.list->isAppeared());
    QCOMPARE(again.shownRows(), QString());
}

void HistoryTest::rowOpensDetail()
{
    QVCategorySaveReadTool::saveModels({record("first", "One"), record("second", "Two")}, "xingzuo");
    HistoryFixture f("xingzuo");
    QTRY_VERIFY(f.list->isAppeared());
    // Row index 1 is the second record saved, so the detail must show "second" and "Two".
    tapTableRow(f.list->chatTabV, 1);
    auto* detail = qobject_cast<QVHIstoryDetailViewController*>(f.navigation->topViewController());
    QVERIFY(detail);
    QCOMPARE(detail->model->title, QString("second"));
    QCOMPARE(detail->headTitleL->text(), QString("second"));
    QCOMPARE(detail->headContentL->text(), QString("Two"));
    QCOMPARE(detail->title(), QString("Details"));
    // Pushing the detail counts one disappearance of the list, and the list keeps its selected
    // row.
    QTRY_COMPARE(f.disappearances, 1);
    QVERIFY(f.list->chatTabV->indexPathForSelectedRow().has_value());

    // The first pop removes the detail and the second removes the list, bringing the count to 2.
    f.navigation->popViewControllerAnimated(false);
    f.navigation->popViewControllerAnimated(false);
    QTRY_COMPARE(f.disappearances, 2);
    QCOMPARE(strayWindows(), QStringList());
}

// The header holds icon, title, rule and text as laid out for the screen's width; a long text
// makes it taller than the screen and the table scrolls through it.
void HistoryTest::detailOfALongResultScrolls()
{
    kit::Window window;
    auto* detail = new QVHIstoryDetailViewController;
    // Sixty lines make the header taller than the 812-point screen.
    detail->model = record("Write a poem about the sea", QString("The sea rolls in and out again.\n").repeated(60));
    QVNavigationController navigation(new QVCategoryHIstoryViewController);
    window.setRootViewController(&navigation);
    window.makeKeyAndVisible();
    navigation.pushViewController(detail, false);
    QTRY_VERIFY(detail->isAppeared());

    const kit::Rect icon = detail->headImgV->frame();
    // Layout chain: icon at (20, 10); title 5 right of the icon at y 2; rule 12 below the title,
    // 355 wide from x 20 to the screen edge; text 12 below the rule; header ending 10 below the
    // text.
    QCOMPARE(icon.origin(), (kit::Point{20, 10}));
    QVERIFY(icon.width > 0);
    QCOMPARE(detail->headTitleL->frame().x, icon.maxX() + 5);
    QCOMPARE(detail->headTitleL->frame().y, 2.0);
    QCOMPARE(detail->headLineView->frame(), (kit::Rect{20, detail->headTitleL->frame().maxY() + 12, 355, 1}));
    QCOMPARE(detail->headContentL->frame().y, detail->headLineView->frame().maxY() + 12);
    QCOMPARE(detail->headV->frame().height, detail->headContentL->frame().maxY() + 10);
    QVERIFY(detail->headV->frame().height > 812);
    QVERIFY(detail->chatTabV->contentSize().height >= detail->headV->frame().height);
    QVERIFY(!detail->headContentL->isEditable());
    saveSnapshot(&window, "writing-history-detail");

    // A finger drags the text up: the table follows it.
    touch::press(detail->chatTabV, QPoint(187, 500));
    for (int y = 450; y >= 200; y -= 50)
        touch::move(detail->chatTabV, QPoint(187, y));
    touch::release(detail->chatTabV, QPoint(187, 200));
    QVERIFY2(detail->chatTabV->contentOffset().y >= 250, qPrintable(QString::number(detail->chatTabV->contentOffset().y)));
    QCOMPARE(strayWindows(), QStringList());
    navigation.popViewControllerAnimated(false);
}

// A result taller than a widget can be (about 17.6 million points of lines) opens at once, cut
// with "…" near a million points; its end is drawn, and selecting all and copying takes it whole.
void HistoryTest::detailOfATallResult_data()
{
    QTest::addColumn<QString>("tall");
    // 1,050,000 lines of "x\n" make 2,100,000 characters. The empty-lines row has 1,050,002.
    QTest::newRow("short lines") << QStringLiteral("x\n").repeated(1'050'000);
    QTest::newRow("empty lines") << QStringLiteral("x") + QStringLiteral("\n").repeated(1'050'000) + QStringLiteral("x");
}

void HistoryTest::detailOfATallResult()
{
    QFETCH(QString, tall);
    kit::Window window;
    auto* detail = new QVHIstoryDetailViewController;
    detail->model = record("Write a long list", tall);
    QVNavigationController navigation(new QVCategoryHIstoryViewController);
    window.setRootViewController(&navigation);
    window.makeKeyAndVisible();
    navigation.pushViewController(detail, false);
    QTRY_VERIFY(detail->isAppeared());

    kit::TableView* table = detail->chatTabV;
    // Scrolling far past 900,000 points shows the table covers the cut text's full height.
    QVERIFY(table->maximumContentOffset().y > 900'000);
    table->setContentOffset(table->maximumContentOffset());
    // The label's rect and the table's rect, both in window coordinates, intersect to give the
    // part of the text on screen at the bottom.
    const QRect text(detail->headContentL->mapTo(&window, QPoint(0, 0)), detail->headContentL->size());
    const QRect shown = text & QRect(table->mapTo(&window, QPoint(0, 0)), table->size());
    QVERIFY(shown.height() > 200);
    saveSnapshot(&window, QStringLiteral("writing-history-detail-tall-") + QTest::currentDataTag());
    // The bottom 200 pixels of the visible text must hold drawn content, proving the end of the
    // cut text is painted.
    QVERIFY(drawnIn(window.grab().toImage(), shown.adjusted(0, shown.height() - 200, 0, 0)));
    // The displayed text is cut with "…", yet copying below must still give the whole model text.
    QVERIFY(detail->headContentL->text().endsWith(QStringLiteral("…")));

    // Cleared first, so text left over from earlier cannot pass the check.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(detail->headContentL->inputWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(detail->headContentL->inputWidget(), Qt::Key_C, Qt::ControlModifier);
    // Lengths are compared first, so a mismatch reports two numbers instead of two strings of
    // millions of characters.
    QCOMPARE(QGuiApplication::clipboard()->text().size(), tall.size());
    QCOMPARE(QGuiApplication::clipboard()->text(), tall);
    navigation.popViewControllerAnimated(false);
}

QTEST_MAIN(HistoryTest)
#include "tst_history.moc"
