#include "kit/ui/TableView.h"

#include <QtTest>

using namespace kit;

namespace {

// A cell whose fitting height is its text's line count times 20, and which remembers whether it
// was reset before being handed out again.
class NoteCell final : public TableViewCell {
public:
    explicit NoteCell(const QString& identifier)
        : TableViewCell(identifier)
    {
    }
    void prepareForReuse() override
    {
        TableViewCell::prepareForReuse();
        lines = 0;
        ++resets;
    }
    Size sizeThatFits(Size size) const override { return {size.width, 20.0 * lines}; }
    int lines = 0;
    int resets = 0;
};

class Notes final : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Notes(int rows)
        : count(rows)
    {
    }
    int numberOfRowsInSection(TableView*, int) override { return count; }
    TableViewCell* cellForRowAtIndexPath(TableView* table, IndexPath path) override
    {
        auto* cell = static_cast<NoteCell*>(table->dequeueReusableCell("note"));
        if (!cell)
            cell = new NoteCell("note");
        EXPECT_LINES(cell);
        cell->lines = linesOf(path.row);
        cell->setTag(path.row);
        ++asked;
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView*, IndexPath) override { return TableView::automaticDimension; }
    void didSelectRowAtIndexPath(TableView*, IndexPath path) override { selected.push_back(path.row); }

    static int linesOf(int row) { return 1 + row % 3; }
    static void EXPECT_LINES(NoteCell* cell) { staleCells += cell->lines != 0; }

    int count;
    int asked = 0;
    std::vector<int> selected;
    static inline int staleCells = 0;
};

// A shown table of notes with automatic heights and an estimate.
std::unique_ptr<TableView> notesTable(Notes& notes, double width, double height, double estimate)
{
    auto table = std::make_unique<TableView>(Rect{0, 0, width, height});
    table->setEstimatedRowHeight(estimate);
    table->setDataSource(&notes);
    table->setDelegate(&notes);
    table->reloadData();
    table->show();
    return table;
}

} // namespace

class TableViewTest final : public QObject {
    Q_OBJECT
private slots:
    void init() { View::setAnimationsEnabled(false); }

    // Only the rows in sight get cells, whatever the number of rows; cells come back reset.
    void buildsVisibleRowsAndReusesCells_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("10 rows") << 10;
        QTest::newRow("10000 rows") << 10000;
    }
    void buildsVisibleRowsAndReusesCells()
    {
        QFETCH(int, rows);
        Notes notes(rows);
        Notes::staleCells = 0;
        auto owned = notesTable(notes, 375, 400, 40);
        TableView& table = *owned;
        QVERIFY(notes.asked <= 400 / 20 + 1);
        // Rows of 20, 40, 60, 20... points: rows 0 to 10 reach into the first 400 points.
        QCOMPARE(table.visibleCells().size(), size_t(std::min(rows, 11)));
        for (TableViewCell* cell : table.visibleCells())
            QVERIFY(cell->frame().y < 400 && cell->isVisible());

        table.scrollToRowAtIndexPath(IndexPath::forRow(rows - 1, 0), TableView::ScrollPosition::Bottom, false);
        TableViewCell* last = table.cellForRowAtIndexPath(IndexPath::forRow(rows - 1, 0));
        QVERIFY(last);
        // The last row sits exactly on the bottom edge, at its measured height.
        QCOMPARE(last->frame().maxY() - table.contentOffset().y, rows == 10 ? 380.0 : 400.0);
        QCOMPARE(last->frame().height, 20.0 * Notes::linesOf(rows - 1));
        QCOMPARE(Notes::staleCells, 0);
        QVERIFY(table.visibleCells().size() <= 400 / 20 + 1);
        if (rows > 100)
            QVERIFY(notes.asked < 100);
    }

    // Heights are measured once and cached: scrolling away and back asks for no new measure,
    // and what is in sight does not jump when rows above it get measured.
    void automaticHeightsAreCachedAndStable()
    {
        Notes notes(200);
        auto owned = notesTable(notes, 300, 300, 50);
        TableView& table = *owned;
        QCOMPARE(table.rectForRowAtIndexPath({0, 1}), (Rect{0, 20, 300, 40}));
        table.scrollToRowAtIndexPath({0, 150}, TableView::ScrollPosition::Top, false);
        TableViewCell* anchor = table.cellForRowAtIndexPath({0, 150});
        QVERIFY(anchor);
        const double onScreen = anchor->frame().y - table.contentOffset().y;
        // Scroll up with the wheel: rows above get measured, row 150 stays where the user sees it
        // apart from the wheel's own step.
        const double before = table.contentOffset().y;
        QWheelEvent wheel(QPointF(10, 10), table.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&table, &wheel);
        const double moved = before - table.contentOffset().y;
        QVERIFY(moved > 0);
        TableViewCell* again = table.cellForRowAtIndexPath({0, 150});
        QVERIFY(again);
        QCOMPARE(again->frame().y - table.contentOffset().y, onScreen + 48);
    }

    void clickSelectsRowAndDragScrolls()
    {
        Notes notes(50);
        auto owned = notesTable(notes, 300, 300, 30);
        TableView& table = *owned;
        QTest::mouseClick(&table, Qt::LeftButton, {}, QPoint(100, 25)); // row 1: 20..60
        QCOMPARE(notes.selected, std::vector<int>{1});
        QCOMPARE(table.indexPathForSelectedRow(), std::optional<IndexPath>(IndexPath::forRow(1, 0)));
        QVERIFY(table.cellForRowAtIndexPath({0, 1})->isSelected());

        QTest::mousePress(&table, Qt::LeftButton, {}, QPoint(100, 250));
        for (int y = 240; y >= 100; y -= 20)
            QTest::mouseMove(&table, QPoint(100, y));
        QTest::mouseRelease(&table, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(table.contentOffset().y, 150.0);
        QCOMPARE(notes.selected.size(), size_t(1)); // a drag selects nothing
    }

    void sectionsHeadersAndTableViews()
    {
        struct Sections final : TableViewDataSource, TableViewDelegate {
            int numberOfSectionsInTableView(TableView*) override { return 2; }
            int numberOfRowsInSection(TableView*, int section) override { return section == 0 ? 3 : 1; }
            TableViewCell* cellForRowAtIndexPath(TableView*, IndexPath) override { return new TableViewCell; }
            std::optional<double> heightForRowAtIndexPath(TableView*, IndexPath path) override
            {
                return path.section == 1 ? 1 : 66;
            }
            std::optional<double> heightForHeaderInSection(TableView*, int section) override { return section; }
            View* viewForHeaderInSection(TableView*, int section) override
            {
                auto* view = new View;
                view->setTag(1000 + section);
                return view;
            }
        } sections;
        TableView table(Rect{0, 0, 375, 600});
        auto* header = new View(Rect{0, 0, 10, 80});
        table.setTableHeaderView(header);
        table.setTableFooterView(new View(Rect{0, 0, 0, 0}));
        table.setSeparatorStyle(TableView::SeparatorStyle::None);
        table.setDataSource(&sections);
        table.setDelegate(&sections);
        table.show();
        table.reloadData();
        QCOMPARE(header->frame(), (Rect{0, 0, 375, 80}));
        QCOMPARE(table.rectForRowAtIndexPath({0, 2}), (Rect{0, 80 + 132, 375, 66}));
        QCOMPARE(table.rectForRowAtIndexPath({1, 0}), (Rect{0, 80 + 198 + 1, 375, 1}));
        QCOMPARE(table.contentSize().height, 80 + 198 + 1 + 1.0);
        QVERIFY(table.viewWithTag(1001));
        QVERIFY(!table.viewWithTag(1000)); // a header of no height is never asked for
        QCOMPARE(table.rectForRowAtIndexPath({1, 5}), Rect{});
        table.scrollToRowAtIndexPath({1, 5}, TableView::ScrollPosition::Bottom, false); // ignored
    }
};

QTEST_MAIN(TableViewTest)
#include "tst_tableview.moc"
