/*
 * Shows sectioned rows as one flat list of entries, where each section contributes a header entry,
 * its rows and a footer entry, and HeightIndex keeps their heights with prefix sums. rebuild reads
 * the counts and the known heights from the data source and delegate, giving rows that are not yet
 * measured the estimate. layoutRows resolves the entries in sight, gets their cells through
 * cellForEntry and recycles the rest into a reuse pool. Section header and footer views are placed
 * apart from this by placeSectionViews. Nothing is laid out until rebuild has set loaded.
 */
#include "kit/ui/TableView.h"

#include "kit/core/Log.h"

#include <algorithm>
#include <limits>

namespace kit {

// Heights of all entries (section headers, rows, section footers in order) with prefix sums in
// logarithmic time, so finding the row at an offset stays cheap for long tables.
class TableView::HeightIndex final {
public:
    // A Fenwick (binary indexed) tree. tree is 1-based, and tree[k] holds the sum of the lowbit(k)
    // values that end at entry k-1, where k & (~k + 1) is the lowest set bit of k.
    explicit HeightIndex(std::vector<double> initial)
        : values(std::move(initial))
        , tree(values.size() + 1, 0.0)
    {
        for (size_t i = 0; i < values.size(); ++i) {
            tree[i + 1] += values[i];
            // Builds in linear time: each node, once complete, adds itself to the next node that
            // covers it. Node 1 goes into node 2, and nodes 2 and 3 go into node 4.
            const size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
            if (parent < tree.size())
                tree[parent] += tree[i + 1];
        }
        // highBit ends as the largest power of two not above the entry count, or 1 for zero or one
        // entries, and find starts its descent there. Example: 5 entries give 4.
        for (highBit = 1; highBit * 2 <= values.size(); highBit *= 2) {
        }
    }

    [[nodiscard]] int size() const { return int(values.size()); }
    [[nodiscard]] double value(int i) const { return values[size_t(i)]; }

    void set(int i, double h)
    {
        const double delta = h - values[size_t(i)];
        values[size_t(i)] = h;
        // Adds the change to every node whose range covers entry i.
        for (size_t k = size_t(i) + 1; k < tree.size(); k += k & (~k + 1))
            tree[k] += delta;
    }

    // Sum of the heights of entries [0, i).
    [[nodiscard]] double prefix(int i) const
    {
        double sum = 0;
        // Removes the lowest set bit at each step; prefix(0) is 0.
        for (size_t k = size_t(i); k > 0; k -= k & (~k + 1))
            sum += tree[k];
        return sum;
    }

    [[nodiscard]] double total() const { return prefix(size()); }

    // The entry that covers y (entries of no height are passed over); the last one past the end.
    [[nodiscard]] int find(double y) const
    {
        size_t pos = 0;
        double rest = y;
        // Keeps the largest pos whose prefix sum stays at or below y, which is the index of the
        // entry covering y. Because the test is <=, entries of zero height are passed over: with
        // heights 10, 0, 20 and y 10, pos ends at 2. This works because every height written here
        // is zero or more.
        for (size_t step = highBit; step > 0; step /= 2) {
            if (pos + step < tree.size() && tree[pos + step] <= rest) {
                pos += step;
                rest -= tree[pos];
            }
        }
        // Past the total, pos reaches the size and is clamped to the last entry; an empty index
        // returns -1.
        return std::min(int(pos), size() - 1);
    }

private:
    std::vector<double> values;
    std::vector<double> tree;
    size_t highBit = 1;
};

TableView::TableView(View* parent)
    : ScrollView(parent)
    , heights(std::make_unique<HeightIndex>(std::vector<double>{}))
{
    setBackgroundColor(Qt::white);
}

TableView::TableView(const Rect& frame, View* parent)
    : TableView(parent)
{
    setFrame(frame);
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    source = dataSource;
    // The rebuild is left to the next layout pass instead of running here.
    loaded = false;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    tableDelegate = delegate;
    // The base scroll view gets the same object so that scroll callbacks reach it. Heights and
    // section views come from the delegate, which is why the table reloads.
    ScrollView::setDelegate(delegate);
    if (loaded)
        reloadData();
}

void TableView::setRowHeight(double height)
{
    fixedRowHeight = height;
    if (loaded)
        reloadData();
}

void TableView::setEstimatedRowHeight(double height)
{
    // A negative estimate becomes 0, which rebuild takes to mean that every row is measured up
    // front.
    estimate = std::max(0.0, height);
    if (loaded)
        reloadData();
}

void TableView::setSectionHeaderHeight(double height)
{
    headerHeight = height;
    if (loaded)
        reloadData();
}

void TableView::setSectionFooterHeight(double height)
{
    footerHeight = height;
    if (loaded)
        reloadData();
}

void TableView::setTableHeaderView(View* view)
{
    // The previous view is detached only when it differs from the new one and is still a subview
    // of this table.
    if (headerView && headerView != view && headerView->superview() == this)
        headerView->removeFromSuperview();
    headerView = view;
    if (view)
        addSubview(view);
    if (loaded)
        layoutRows();
}

void TableView::setTableFooterView(View* view)
{
    if (footerView && footerView != view && footerView->superview() == this)
        footerView->removeFromSuperview();
    footerView = view;
    if (view)
        addSubview(view);
    if (loaded)
        layoutRows();
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    separators = style;
    // Applies the style to the cells in sight; cells made later get it in cellForEntry.
    for (const auto& [entry, cell] : shown)
        if (cell)
            cell->setSeparator(style == SeparatorStyle::SingleLine, separatorTint);
}

void TableView::setSeparatorColor(const QColor& color)
{
    separatorTint = color;
    // Reapplies the current style so that shown cells pick up the new colour.
    setSeparatorStyle(separators);
}

int TableView::numberOfRowsInSection(int section) const
{
    return section >= 0 && section < numberOfSections() ? rowCounts[size_t(section)] : 0;
}

void TableView::registerCell(const QString& identifier, std::function<TableViewCell*()> factory)
{
    factories.insert(identifier, std::move(factory));
}

TableViewCell* TableView::dequeueReusableCell(const QString& identifier)
{
    auto it = pool.find(identifier);
    if (it != pool.end()) {
        auto& cells = it.value();
        // Pooled cells are held through QPointer, so any destroyed since they were pooled are
        // skipped.
        while (!cells.empty()) {
            QPointer<TableViewCell> cell = cells.back();
            cells.pop_back();
            if (cell) {
                cell->prepareForReuse();
                return cell;
            }
        }
    }
    // With no pooled cell, the registered factory makes one; an unknown identifier or an empty
    // factory gives nullptr.
    const auto factory = factories.constFind(identifier);
    return factory != factories.constEnd() && *factory ? (*factory)() : nullptr;
}

void TableView::reloadData()
{
    rebuild();
    layoutRows();
}

void TableView::rebuild()
{
    loaded = true;
    // Cells in sight are pooled or deleted and the old section views are deleted. Selection and
    // press are cleared, since their index paths may no longer exist.
    for (auto& [entry, cell] : shown)
        recycle(cell);
    shown.clear();
    for (auto* views : {&headerViews, &footerViews}) {
        for (auto& [section, view] : *views)
            if (view && view->superview() == this)
                view->deleteLater();
        views->clear();
    }
    selectedRow.reset();
    pressedRow.reset();
    firstShown = -1;
    cellRequests = 0;

    // Negative counts from the data source are treated as 0.
    const int sections = source ? std::max(0, source->numberOfSectionsInTableView(this)) : 0;
    rowCounts.assign(size_t(sections), 0);
    sectionStart.assign(size_t(sections), 0);
    std::vector<double> values;
    int entries = 0;
    for (int s = 0; s < sections; ++s) {
        rowCounts[size_t(s)] = std::max(0, source->numberOfRowsInSection(this, s));
        sectionStart[size_t(s)] = entries;
        // Each section takes its rows plus one header and one footer entry. Example: sections of 3
        // and 2 rows give sectionStart 0 and 5 and 9 entries: 0 header, 1 to 3 rows, 4 footer, 5
        // header, 6 and 7 rows, 8 footer.
        entries += rowCounts[size_t(s)] + 2;
    }
    values.reserve(size_t(entries));
    for (int s = 0; s < sections; ++s) {
        const auto header = tableDelegate ? tableDelegate->heightForHeaderInSection(this, s) : std::nullopt;
        values.push_back(std::max(0.0, header.value_or(headerHeight)));
        // Rows start at the estimate until resolve asks for or measures their real height.
        values.insert(values.end(), size_t(rowCounts[size_t(s)]), estimate);
        const auto footer = tableDelegate ? tableDelegate->heightForFooterInSection(this, s) : std::nullopt;
        values.push_back(std::max(0.0, footer.value_or(footerHeight)));
    }
    heights = std::make_unique<HeightIndex>(std::move(values));
    resolved.assign(size_t(entries), 0);
    automatic.assign(size_t(entries), 0);
    for (int s = 0; s < sections; ++s) {
        // Header and footer heights are already final, so only rows are left unresolved.
        resolved[size_t(sectionStart[size_t(s)])] = 1;
        resolved[size_t(sectionStart[size_t(s)] + rowCounts[size_t(s)] + 1)] = 1;
    }
    // layoutRows compares against this width to know when automatic heights must be measured
    // again.
    measuredWidth = frame().width;
    // Without an estimate every height is known before anything is shown.
    if (estimate <= 0)
        for (int e = 0; e < entries; ++e)
            resolve(e, false);
}

bool TableView::validRow(IndexPath indexPath) const
{
    return indexPath.section >= 0 && indexPath.section < numberOfSections() && indexPath.row >= 0
        && indexPath.row < rowCounts[size_t(indexPath.section)];
}

// Adds 1 to skip the section's header entry; the section and row must be valid.
int TableView::entryOfRow(IndexPath indexPath) const { return sectionStart[size_t(indexPath.section)] + 1 + indexPath.row; }

TableView::EntryKind TableView::kindOf(int entry, int* section, int* row) const
{
    // The last section that starts at or before the entry owns it. With sectionStart 0 and 5,
    // entry 4 sits at offset 4 of section 0, the footer of a 3-row section, and entry 6 is row 0
    // of section 1. For a header, row comes out as -1.
    const auto it = std::upper_bound(sectionStart.begin(), sectionStart.end(), entry);
    const int s = int(it - sectionStart.begin()) - 1;
    const int offsetInSection = entry - sectionStart[size_t(s)];
    *section = s;
    *row = offsetInSection - 1;
    if (offsetInSection == 0)
        return EntryKind::Header;
    if (offsetInSection == rowCounts[size_t(s)] + 1)
        return EntryKind::Footer;
    return EntryKind::Row;
}

// Section entries start below the table header view when it is shown.
double TableView::sectionsTop() const { return headerView && !headerView->isViewHidden() ? headerView->frame().height : 0; }

double TableView::entryTop(int entry) const { return sectionsTop() + heights->prefix(entry); }

double TableView::explicitRowHeight(IndexPath indexPath)
{
    const auto asked = tableDelegate ? tableDelegate->heightForRowAtIndexPath(this, indexPath) : std::nullopt;
    const double h = asked.value_or(fixedRowHeight);
    // A negative answer, from the delegate or from the fixed row height, becomes
    // automaticDimension, and resolve measures the row when that value is below zero.
    return h < 0 ? automaticDimension : h;
}

double TableView::resolve(int entry, bool keepCell)
{
    // Returns how much the entry's height changed, or 0 if it was already resolved, so layoutRows
    // can tell how far the rows above moved.
    if (resolved[size_t(entry)])
        return 0;
    int section = 0, row = 0;
    kindOf(entry, &section, &row);
    double h = explicitRowHeight(IndexPath::forRow(row, section));
    if (h < 0) {
        // Automatic: the cell's fitting height at the table's width, measured once.
        automatic[size_t(entry)] = 1;
        // Records whether a cell was already on screen, so that measuring does not take away a
        // cell that layout placed.
        const bool wasShown = shown.count(entry) && shown[entry];
        TableViewCell* cell = cellForEntry(entry);
        const double width = frame().width;
        cell->setFrame({0, cell->frame().y, width, cell->frame().height});
        h = std::max(0.0, cell->sizeThatFits({width, std::numeric_limits<double>::infinity()}).height);
        // Without keepCell, a cell made only for measuring is given back at once; layoutRows
        // passes keepCell because it is about to show the cell.
        if (!keepCell && !wasShown) {
            shown.erase(entry);
            recycle(cell);
        }
    }
    resolved[size_t(entry)] = 1;
    const double delta = h - heights->value(entry);
    heights->set(entry, h);
    return delta;
}

TableViewCell* TableView::cellForEntry(int entry)
{
    // An entry already on screen keeps its cell without asking the data source again.
    if (auto it = shown.find(entry); it != shown.end() && it->second)
        return it->second;
    int section = 0, row = 0;
    kindOf(entry, &section, &row);
    ++cellRequests;
    TableViewCell* cell = source ? source->cellForRowAtIndexPath(this, IndexPath::forRow(row, section)) : nullptr;
    // A data source that returns nothing still gets a blank cell, so every requested entry ends up
    // with one.
    if (!cell)
        cell = new TableViewCell;
    // A data source that hands out a shown cell again moves it to this row.
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        if (it->second == cell) {
            shown.erase(it);
            break;
        }
    }
    if (cell->superview() != this)
        addSubview(cell);
    cell->setSeparator(separators == SeparatorStyle::SingleLine, separatorTint);
    shown[entry] = cell;
    return cell;
}

void TableView::recycle(TableViewCell* cell)
{
    if (!cell)
        return;
    // Cells without a reuse identifier are deleted. Pooled cells stay subviews, only hidden, and
    // enter the pool once.
    if (cell->reuseIdentifier().isEmpty()) {
        cell->removeFromSuperview();
        cell->deleteLater();
        return;
    }
    cell->hide();
    auto& cells = pool[cell->reuseIdentifier()];
    if (std::find(cells.begin(), cells.end(), cell) == cells.end())
        cells.emplace_back(cell);
}

void TableView::layoutSubviews()
{
    // A table without a data source still lays out its header and footer (no sections).
    if (!loaded)
        rebuild();
    layoutRows();
}

void TableView::contentOffsetDidChange() { layoutRows(); }

void TableView::layoutRows()
{
    // Needs loaded from rebuild. inLayout makes calls that come back in during a layout, such as
    // through contentOffsetDidChange, return at once.
    if (!loaded || inLayout)
        return;
    inLayout = true;
    const double width = frame().width;
    const double height = frame().height;
    if (width != measuredWidth) {
        // Automatic heights were measured at another width.
        measuredWidth = width;
        // Automatic rows are marked unresolved. With an estimate they fall back to it and are
        // measured again as they come into sight; without one, they are all measured again right
        // away.
        for (int e = 0; e < heights->size(); ++e) {
            if (automatic[size_t(e)]) {
                resolved[size_t(e)] = 0;
                if (estimate > 0)
                    heights->set(e, estimate);
            }
        }
        if (estimate <= 0)
            for (int e = 0; e < heights->size(); ++e)
                resolve(e, false);
    }
    if (headerView)
        headerView->setFrame({0, 0, width, headerView->frame().height});

    const int entries = heights->size();
    const double top0 = sectionsTop();
    int first = 0;
    int last = -1;
    // Makes up to eight passes, each finding the first entry at the offset and resolving entries
    // down to the frame's bottom. If rows above the previously first shown entry changed height,
    // the offset moves by the sum and the range is found again. Example: entry 8 is estimated at
    // 44 and measures 60 while entry 10 was first shown; the offset moves down 16, so entry 10
    // stays where it was on screen.
    for (int pass = 0; pass < 8 && entries > 0; ++pass) {
        const double y0 = contentOffset().y;
        const double y1 = y0 + height;
        first = heights->find(std::max(0.0, y0 - top0));
        double grownAbove = 0;
        last = first;
        for (int e = first; e < entries; ++e) {
            // The first entry is always resolved, even when its top is already at or below the
            // bottom edge.
            if (e > first && top0 + heights->prefix(e) >= y1)
                break;
            const double delta = resolve(e, true);
            // Rows measured above the rows already in sight push them down; the offset follows,
            // so what the user looks at stays put.
            if (delta != 0 && firstShown >= 0 && e < firstShown)
                grownAbove += delta;
            last = e;
        }
        if (grownAbove == 0)
            break;
        shiftContentOffsetSilently({0, grownAbove});
    }

    // Only rows get cells; headers and footers use section views. Cells of entries resolved in an
    // earlier pass that then fell out of range are recycled below.
    std::map<int, QPointer<TableViewCell>> keep;
    for (int e = first; e <= last; ++e) {
        int section = 0, row = 0;
        if (kindOf(e, &section, &row) != EntryKind::Row)
            continue;
        TableViewCell* cell = cellForEntry(e);
        keep[e] = cell;
    }
    for (auto& [entry, cell] : shown)
        if (!keep.count(entry) && cell && std::none_of(keep.begin(), keep.end(), [&](const auto& k) { return k.second == cell; }))
            recycle(cell);
    shown = std::move(keep);
    for (auto& [entry, cell] : shown) {
        int section = 0, row = 0;
        kindOf(entry, &section, &row);
        cell->setFrame({0, top0 + heights->prefix(entry), width, heights->value(entry)});
        const IndexPath path = IndexPath::forRow(row, section);
        // A cell's selection is brought in line with selectedRow, which may differ for a cell now
        // showing another row.
        if (cell->isSelected() != (selectedRow == path))
            cell->setSelected(selectedRow == path);
        if (!cell->isViewHidden() && !cell->isVisible())
            cell->show();
    }
    // Kept for the next layout's offset compensation.
    firstShown = entries > 0 ? first : -1;
    placeSectionViews(contentOffset().y, contentOffset().y + height);
    if (footerView)
        footerView->setFrame({0, top0 + heights->total(), width, footerView->frame().height});
    inLayout = false;
    updateContentSize();
}

View* TableView::sectionView(int section, bool header)
{
    // Each section's view is asked for at most once per rebuild, because a nullptr answer is
    // cached too.
    auto& views = header ? headerViews : footerViews;
    if (auto it = views.find(section); it != views.end())
        return it->second;
    View* view = nullptr;
    if (tableDelegate)
        view = header ? tableDelegate->viewForHeaderInSection(this, section) : tableDelegate->viewForFooterInSection(this, section);
    if (view)
        addSubview(view);
    views[section] = view;
    return view;
}

void TableView::placeSectionViews(double y0, double y1)
{
    const double top0 = sectionsTop();
    const double width = frame().width;
    for (int s = 0; s < numberOfSections(); ++s) {
        const int headerEntry = sectionStart[size_t(s)];
        const int footerEntry = headerEntry + rowCounts[size_t(s)] + 1;
        const double footerTop = top0 + heights->prefix(footerEntry);
        const double hh = heights->value(headerEntry);
        if (hh > 0) {
            // Plain-style headers stay at the top while their section scrolls under them.
            const double natural = top0 + heights->prefix(headerEntry);
            // The header stays at its natural place and sticks to the top edge while its section
            // scrolls under it, until the section's footer pushes it up. Example: natural 100,
            // height 30, footer top 400; offset 50 gives 100, offset 250 gives 250, offset 390
            // gives 370.
            const double y = std::max(natural, std::min(y0, footerTop - hh));
            const bool inSight = y < y1 && y + hh > y0;
            // Views are requested from the delegate only when in sight; out of sight they are
            // hidden, not removed.
            View* view = inSight ? sectionView(s, true) : nullptr;
            if (view) {
                view->setFrame({0, y, width, hh});
                view->show();
                // Brought to the front so that rows scrolling beneath are covered.
                bringSubviewToFront(view);
            } else if (auto it = headerViews.find(s); it != headerViews.end() && it->second) {
                it->second->hide();
            }
        }
        const double fh = heights->value(footerEntry);
        if (fh > 0) {
            // Footers are not pinned and sit at their natural place.
            const bool inSight = footerTop < y1 && footerTop + fh > y0;
            View* view = inSight ? sectionView(s, false) : nullptr;
            if (view) {
                view->setFrame({0, footerTop, width, fh});
                view->show();
            } else if (auto it = footerViews.find(s); it != footerViews.end() && it->second) {
                it->second->hide();
            }
        }
    }
}

void TableView::updateContentSize()
{
    const double footer = footerView && !footerView->isViewHidden() ? footerView->frame().height : 0;
    // The content runs from the table header through every entry to the table footer.
    setContentSize({frame().width, sectionsTop() + heights->total() + footer});
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath indexPath) const
{
    if (!validRow(indexPath))
        return nullptr;
    const auto it = shown.find(entryOfRow(indexPath));
    return it != shown.end() ? it->second.data() : nullptr;
}

std::vector<TableViewCell*> TableView::visibleCells() const
{
    std::vector<TableViewCell*> cells;
    for (const auto& [entry, cell] : shown)
        if (cell)
            cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> paths;
    for (const auto& [entry, cell] : shown) {
        int section = 0, row = 0;
        kindOf(entry, &section, &row);
        paths.push_back(IndexPath::forRow(row, section));
    }
    return paths;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const
{
    const double y = point.y - sectionsTop();
    // Points above the sections, past the last entry, or on a header or footer give no row.
    if (!loaded || heights->size() == 0 || y < 0 || y >= heights->total())
        return std::nullopt;
    int section = 0, row = 0;
    if (kindOf(heights->find(y), &section, &row) != EntryKind::Row)
        return std::nullopt;
    return IndexPath::forRow(row, section);
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const
{
    for (const auto& [entry, shownCell] : shown) {
        if (shownCell == cell) {
            int section = 0, row = 0;
            kindOf(entry, &section, &row);
            return IndexPath::forRow(row, section);
        }
    }
    return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(IndexPath indexPath)
{
    // A query made before the first layout builds the entries right away.
    if (!loaded && source)
        rebuild();
    if (!validRow(indexPath))
        return {};
    const int entry = entryOfRow(indexPath);
    // Measures the row if needed, but entryTop still counts rows above that may only hold
    // estimates.
    resolve(entry, false);
    return {0, entryTop(entry), frame().width, heights->value(entry)};
}

double TableView::scrollTarget(IndexPath indexPath, ScrollPosition position)
{
    const int entry = entryOfRow(indexPath);
    resolve(entry, false);
    const double h = frame().height;
    const double top = entryTop(entry);
    const double rowH = heights->value(entry);
    // Measure the rows that will share the screen with this one, so the offset is exact.
    const auto fillUp = [this, entry](double need) {
        double sum = 0;
        // fillUp walks upward from the row and fillDown walks downward, each counting the row
        // itself and stopping once the heights reach need.
        for (int e = entry; e >= 0 && sum < need; --e) {
            resolve(e, false);
            sum += heights->value(e);
        }
    };
    const auto fillDown = [this, entry](double need) {
        double sum = 0;
        for (int e = entry; e < heights->size() && sum < need; ++e) {
            resolve(e, false);
            sum += heights->value(e);
        }
    };
    if (position == ScrollPosition::None) {
        const double y = contentOffset().y;
        // A row already fully in sight keeps the current offset; otherwise it is brought to the
        // nearer edge, the top when it lies above.
        if (top >= y && top + rowH <= y + h)
            return y;
        position = top < y ? ScrollPosition::Top : ScrollPosition::Bottom;
    }
    double target = 0;
    switch (position) {
    case ScrollPosition::Bottom:
        fillUp(h);
        // entryTop is read again after fillUp, because resolving the rows above can move it.
        target = entryTop(entry) + rowH - h;
        break;
    case ScrollPosition::Middle:
        fillUp(h / 2);
        fillDown(h / 2);
        target = entryTop(entry) + rowH / 2 - h / 2;
        break;
    case ScrollPosition::Top:
    case ScrollPosition::None: {
        fillDown(h);
        // The section's header stays pinned above the row.
        target = entryTop(entry) - heights->value(sectionStart[size_t(indexPath.section)]);
        break;
    }
    }
    // The content size is updated first, so the clamp uses the heights just resolved.
    updateContentSize();
    return std::clamp(target, minimumContentOffset().y, maximumContentOffset().y);
}

void TableView::scrollToRowAtIndexPath(IndexPath indexPath, ScrollPosition position, bool animated)
{
    if (!loaded && source)
        rebuild();
    if (!validRow(indexPath)) {
        qCWarning(lcKit) << "scroll to a row the table does not have:" << indexPath.section << indexPath.row;
        return;
    }
    const double y = scrollTarget(indexPath, position);
    // Without animation, the delegate still gets scrollViewDidEndScrollingAnimation when animation
    // was asked for, as in the animated path.
    if (!animated || !View::animationsEnabled()) {
        setContentOffset({contentOffset().x, y});
        layoutRows();
        if (animated && delegate())
            delegate()->scrollViewDidEndScrollingAnimation(this);
        return;
    }
    // Rows measured on the way can move the goal; the last step lands on it exactly.
    animateOffset({contentOffset().x, y}, true, [this, indexPath, position] {
        // The row is checked again because the data may have been reloaded during the animation.
        if (validRow(indexPath)) {
            setContentOffset({contentOffset().x, scrollTarget(indexPath, position)});
            layoutRows();
        }
        if (delegate())
            delegate()->scrollViewDidEndScrollingAnimation(this);
    });
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position)
{
    // Only a cell in sight is deselected, and selectedRow is cleared either way, so nullopt or an
    // invalid path just deselects. Unlike tapAt, no delegate callbacks are sent.
    if (selectedRow)
        if (TableViewCell* old = cellForRowAtIndexPath(*selectedRow))
            old->setSelected(false, animated);
    selectedRow.reset();
    if (!indexPath || !validRow(*indexPath))
        return;
    selectedRow = indexPath;
    if (TableViewCell* cell = cellForRowAtIndexPath(*indexPath))
        cell->setSelected(true, animated);
    if (position != ScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath indexPath, bool animated)
{
    if (TableViewCell* cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
    if (selectedRow == indexPath)
        selectedRow.reset();
}

void TableView::pressAt(Point point)
{
    // A new press first clears the highlight left by the previous one.
    pressCancelled();
    if (!selectable)
        return;
    pressedRow = indexPathForRowAtPoint(point);
    if (pressedRow)
        if (TableViewCell* cell = cellForRowAtIndexPath(*pressedRow))
            cell->setHighlighted(true);
}

void TableView::pressCancelled()
{
    if (pressedRow)
        if (TableViewCell* cell = cellForRowAtIndexPath(*pressedRow))
            cell->setHighlighted(false);
    pressedRow.reset();
}

void TableView::tapAt(Point point)
{
    pressCancelled();
    if (!selectable)
        return;
    const auto path = indexPathForRowAtPoint(point);
    if (!path)
        return;
    // Tapping the row that is already selected sends no deselect, but it calls
    // didSelectRowAtIndexPath again.
    if (selectedRow && *selectedRow != *path) {
        const IndexPath old = *selectedRow;
        deselectRowAtIndexPath(old, false);
        if (tableDelegate)
            tableDelegate->didDeselectRowAtIndexPath(this, old);
    }
    selectedRow = path;
    if (TableViewCell* cell = cellForRowAtIndexPath(*path))
        cell->setSelected(true);
    if (tableDelegate)
        tableDelegate->didSelectRowAtIndexPath(this, *path);
}

} // namespace kit
