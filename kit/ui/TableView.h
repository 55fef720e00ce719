#pragma once
#include "kit/core/IndexPath.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"

#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

// A plain-style table: sections of rows with optional section headers and footers, and a table
// header and footer view. Only the rows in sight have cells; cells with a reuse identifier are
// pooled and handed out again. Row heights are fixed (rowHeight), per row (the delegate), or
// automatic (the cell's sizeThatFits at the table's width). With an estimatedRowHeight above 0
// heights are resolved lazily as rows come into sight and then cached, so a table of 10,000 rows
// opens as fast as one of 10; with no estimate every height is resolved at reload.
class TableView : public ScrollView {
    Q_OBJECT
public:
    enum class ScrollPosition { None, Top, Middle, Bottom };
    enum class SeparatorStyle { None, SingleLine };
    static constexpr double automaticDimension = -1;

    explicit TableView(View* parent = nullptr);
    explicit TableView(const Rect& frame, View* parent = nullptr);
    ~TableView() override;

    void setDataSource(TableViewDataSource* source);
    [[nodiscard]] TableViewDataSource* dataSource() const { return source; }
    void setDelegate(TableViewDelegate* delegate);
    [[nodiscard]] TableViewDelegate* delegate() const { return tableDelegate; }

    [[nodiscard]] double rowHeight() const { return fixedRowHeight; }
    void setRowHeight(double height);
    [[nodiscard]] double estimatedRowHeight() const { return estimate; }
    void setEstimatedRowHeight(double height);
    [[nodiscard]] double sectionHeaderHeight() const { return headerHeight; }
    void setSectionHeaderHeight(double height);
    [[nodiscard]] double sectionFooterHeight() const { return footerHeight; }
    void setSectionFooterHeight(double height);

    // Placed above the first section and below the last, at the table's width; the table owns
    // the view while it is set, and a replaced view leaves the table (see View's removal rule).
    [[nodiscard]] View* tableHeaderView() const { return headerView; }
    void setTableHeaderView(View* view);
    [[nodiscard]] View* tableFooterView() const { return footerView; }
    void setTableFooterView(View* view);

    [[nodiscard]] SeparatorStyle separatorStyle() const { return separators; }
    void setSeparatorStyle(SeparatorStyle style);
    [[nodiscard]] QColor separatorColor() const { return separatorTint; }
    void setSeparatorColor(const QColor& color);
    [[nodiscard]] bool allowsSelection() const { return selectable; }
    void setAllowsSelection(bool allows) { selectable = allows; }

    // Asks the data source again for everything; the offset stays where it can.
    void reloadData();
    [[nodiscard]] int numberOfSections() const { return int(rowCounts.size()); }
    [[nodiscard]] int numberOfRowsInSection(int section) const;

    // Cells for an identifier made by a factory when the pool is empty.
    void registerCell(const QString& identifier, std::function<TableViewCell*()> factory);
    template <class Cell> void registerClass(const QString& identifier)
    {
        registerCell(identifier, [identifier] { return new Cell(identifier); });
    }
    // A pooled cell (prepared for reuse), a new one from a registered factory, or null.
    [[nodiscard]] TableViewCell* dequeueReusableCell(const QString& identifier);

    // The cell shown for a row, null when the row is out of sight.
    [[nodiscard]] TableViewCell* cellForRowAtIndexPath(IndexPath indexPath) const;
    [[nodiscard]] std::vector<TableViewCell*> visibleCells() const;
    [[nodiscard]] std::vector<IndexPath> indexPathsForVisibleRows() const;
    [[nodiscard]] std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // Resolves the row's height if needed; a zero rectangle for a row that does not exist.
    [[nodiscard]] Rect rectForRowAtIndexPath(IndexPath indexPath);

    // Rows outside the table's rows are ignored (logged).
    void scrollToRowAtIndexPath(IndexPath indexPath, ScrollPosition position, bool animated);

    [[nodiscard]] std::optional<IndexPath> indexPathForSelectedRow() const { return selectedRow; }
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);

    // How many cells the data source has been asked for since the last reload (for tests and
    // benchmarks of the visible-rows rule).
    [[nodiscard]] int cellRequestCount() const { return cellRequests; }

    [[nodiscard]] AccessibilityRole accessibilityRole() const override { return AccessibilityRole::List; }

protected:
    void layoutSubviews() override;
    void contentOffsetDidChange() override;
    void tapAt(Point point) override;
    void pressAt(Point point) override;
    void pressCancelled() override;

private:
    class HeightIndex;
    enum class EntryKind { Header, Row, Footer };

    void rebuild();
    void layoutRows();
    void updateContentSize();
    [[nodiscard]] bool validRow(IndexPath indexPath) const;
    [[nodiscard]] int entryOfRow(IndexPath indexPath) const;
    EntryKind kindOf(int entry, int* section, int* row) const;
    [[nodiscard]] double entryTop(int entry) const;
    [[nodiscard]] double sectionsTop() const;
    // Resolves the entry's height (measuring automatic rows); returns the change.
    double resolve(int entry, bool keepCell);
    [[nodiscard]] double explicitRowHeight(IndexPath indexPath);
    TableViewCell* cellForEntry(int entry);
    void recycle(TableViewCell* cell);
    View* sectionView(int section, bool header);
    void placeSectionViews(double visibleTop, double visibleBottom);
    [[nodiscard]] double scrollTarget(IndexPath indexPath, ScrollPosition position);

    TableViewDataSource* source = nullptr;
    TableViewDelegate* tableDelegate = nullptr;
    double fixedRowHeight = 44;
    double estimate = 0;
    double headerHeight = 0;
    double footerHeight = 0;
    SeparatorStyle separators = SeparatorStyle::SingleLine;
    QColor separatorTint = QColor(0xC6, 0xC6, 0xC8);
    bool selectable = true;

    QPointer<View> headerView;
    QPointer<View> footerView;

    std::vector<int> rowCounts;
    std::vector<int> sectionStart;        // entry of each section's header
    std::unique_ptr<HeightIndex> heights; // per entry
    std::vector<unsigned char> resolved;  // per entry
    std::vector<unsigned char> automatic; // per entry: measured from the cell
    double measuredWidth = -1;
    bool loaded = false;
    bool inLayout = false;
    int firstShown = -1;
    int cellRequests = 0;

    std::map<int, QPointer<TableViewCell>> shown; // entry -> cell in sight
    QHash<QString, std::vector<QPointer<TableViewCell>>> pool;
    QHash<QString, std::function<TableViewCell*()>> factories;
    std::map<int, QPointer<View>> headerViews;
    std::map<int, QPointer<View>> footerViews;
    std::optional<IndexPath> selectedRow;
    std::optional<IndexPath> pressedRow;
};

} // namespace kit
