/*
 * Lays out every item, header and footer frame up front, then keeps live views only for the frames
 * that overlap the current bounds. Frames come from the data source's counts, the delegate's
 * per-item and per-section sizes, or else the flow layout's defaults. reloadData recycles every
 * shown view, then runs computeLayout and then layoutVisible. Scrolling only reruns layoutVisible,
 * and a change of frame size triggers a full reload from layoutSubviews. Views that leave sight go
 * to a pool keyed by reuse identifier (prefixed by kind for headers and footers), where the
 * dequeue methods look first before calling a registered factory.
 */
#include "kit/ui/CollectionView.h"

#include "kit/core/Log.h"

#include <algorithm>

namespace kit {

namespace {
// Strict comparisons, so rectangles that only touch at an edge do not overlap, and a zero-width or
// zero-height rectangle never does.
bool intersects(const Rect& a, const Rect& b)
{
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

// Headers and footers share the pool with cells, so the kind prefix keeps a header identifier from
// colliding with a cell or footer that uses the same identifier.
QString supplementaryKey(const QString& kind, const QString& identifier) { return kind + QLatin1Char('/') + identifier; }
} // namespace

CollectionView::CollectionView(const Rect& frame, const CollectionViewFlowLayout& layout, View* parent)
    : ScrollView(frame, parent)
    , flow(layout)
{
}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(const CollectionViewFlowLayout& layout)
{
    // When nothing is loaded yet, layoutSubviews will do the first load with the new layout.
    flow = layout;
    if (loaded)
        reloadData();
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource)
{
    source = dataSource;
    // Clearing loaded makes the next layoutSubviews run reloadData, as long as the new source is
    // not null.
    loaded = false;
    setNeedsLayout();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate)
{
    collectionDelegate = delegate;
    // The same object also receives the scroll view's own delegate calls.
    ScrollView::setDelegate(delegate);
}

void CollectionView::registerCell(const QString& identifier, std::function<CollectionViewCell*()> factory)
{
    cellFactories.insert(identifier, std::move(factory));
}

void CollectionView::registerSupplementaryView(const QString& kind, const QString& identifier,
                                               std::function<CollectionReusableView*()> factory)
{
    supplementaryFactories.insert(supplementaryKey(kind, identifier), std::move(factory));
}

CollectionViewCell* CollectionView::dequeueReusableCell(const QString& identifier, IndexPath)
{
    // Pooled views are taken last in, first out. Entries whose view was destroyed, or that are not
    // cells, are popped and dropped.
    auto& cells = pool[identifier];
    while (!cells.empty()) {
        QPointer<CollectionReusableView> view = cells.back();
        cells.pop_back();
        if (auto* cell = qobject_cast<CollectionViewCell*>(view.data())) {
            cell->prepareForReuse();
            return cell;
        }
    }
    const auto factory = cellFactories.constFind(identifier);
    if (factory == cellFactories.constEnd() || !*factory) {
        qCWarning(lcKit) << "no cell registered for" << identifier;
        return nullptr;
    }
    return (*factory)();
}

CollectionReusableView* CollectionView::dequeueReusableSupplementaryView(const QString& kind, const QString& identifier, IndexPath)
{
    const QString key = supplementaryKey(kind, identifier);
    auto& views = pool[key];
    while (!views.empty()) {
        QPointer<CollectionReusableView> view = views.back();
        views.pop_back();
        if (view) {
            view->prepareForReuse();
            return view;
        }
    }
    const auto factory = supplementaryFactories.constFind(key);
    // Unlike cells, a missing factory here yields null without a warning.
    return factory != supplementaryFactories.constEnd() && *factory ? (*factory)() : nullptr;
}

int CollectionView::numberOfItemsInSection(int section) const
{
    // A section out of range counts as empty, so validItem rejects any path into it.
    return section >= 0 && section < numberOfSections() ? int(sections[size_t(section)].items.size()) : 0;
}

bool CollectionView::validItem(IndexPath indexPath) const
{
    return indexPath.row >= 0 && indexPath.row < numberOfItemsInSection(indexPath.section);
}

Rect CollectionView::frameForItemAtIndexPath(IndexPath indexPath) const
{
    return validItem(indexPath) ? sections[size_t(indexPath.section)].items[size_t(indexPath.row)] : Rect{};
}

void CollectionView::reloadData()
{
    loaded = true;
    // Every shown view is recycled first, so layoutVisible asks the data source afresh for every
    // visible item.
    for (auto& [path, cell] : shownCells)
        recycle(cell);
    shownCells.clear();
    for (auto& [key, view] : shownSupplementary)
        recycle(view);
    shownSupplementary.clear();
    computeLayout();
    layoutVisible();
}

void CollectionView::computeLayout()
{
    const bool vertical = flow.scrollDirection == CollectionViewFlowLayout::ScrollDirection::Vertical;
    const EdgeInsets in = contentInset();
    const EdgeInsets sec = flow.sectionInset;
    // Main axis: the way lines advance; cross axis: the way items fill a line.
    const double crossSpan = vertical ? frame().width - in.left - in.right : frame().height - in.top - in.bottom;
    const auto rect = [vertical](double main, double cross, double mainSize, double crossSize) {
        return vertical ? Rect{cross, main, crossSize, mainSize} : Rect{main, cross, mainSize, crossSize};
    };
    const auto mainOf = [vertical](Size s) { return vertical ? s.height : s.width; };
    const auto crossOf = [vertical](Size s) { return vertical ? s.width : s.height; };
    const double secMainStart = vertical ? sec.top : sec.left;
    const double secMainEnd = vertical ? sec.bottom : sec.right;
    const double secCrossStart = vertical ? sec.left : sec.top;
    const double secCrossEnd = vertical ? sec.right : sec.bottom;

    sections.clear();
    // A negative count from the data source is treated as zero, both here and for items.
    const int count = source ? std::max(0, source->numberOfSectionsInCollectionView(this)) : 0;
    double pos = 0;
    for (int s = 0; s < count; ++s) {
        Section section;
        const Size headerSize = (collectionDelegate ? collectionDelegate->referenceSizeForHeaderInSection(this, s) : std::nullopt)
                                    .value_or(flow.headerReferenceSize);
        // Headers and footers span the whole cross width and ignore the section insets. A
        // zero-sized header still takes its place but adds no length.
        section.header = rect(pos, 0, mainOf(headerSize), crossSpan);
        pos += mainOf(headerSize) + secMainStart;
        const int items = std::max(0, source->numberOfItemsInSection(this, s));
        std::vector<Size> sizes;
        sizes.reserve(size_t(items));
        for (int i = 0; i < items; ++i)
            sizes.push_back((collectionDelegate ? collectionDelegate->sizeForItemAtIndexPath(this, IndexPath::forItem(i, s))
                                                : std::nullopt)
                                .value_or(flow.itemSize));
        section.items.resize(size_t(items));
        const double room = crossSpan - secCrossStart - secCrossEnd;
        // Example, vertical with a width of 320, no content insets and section insets of 10 left
        // and right: room is 300. Three 90-wide items with a spacing of 10 use 290, and a fourth
        // would need 390, so the line holds three. The gap is (300 - 270) / 2 = 15, which puts
        // them at x = 10, 115 and 220.
        int first = 0;
        while (first < items) {
            // Fill a line, then spread the space left between its items.
            int end = first + 1;
            double used = crossOf(sizes[size_t(first)]);
            while (end < items && used + flow.minimumInteritemSpacing + crossOf(sizes[size_t(end)]) <= room) {
                used += flow.minimumInteritemSpacing + crossOf(sizes[size_t(end)]);
                ++end;
            }
            double lineMain = 0;
            double itemsCross = 0;
            for (int i = first; i < end; ++i) {
                lineMain = std::max(lineMain, mainOf(sizes[size_t(i)]));
                itemsCross += crossOf(sizes[size_t(i)]);
            }
            const int n = end - first;
            // Items are spread so the line fills the room exactly, and the spacing can grow beyond
            // the minimum. With the numbers above, a lone 90-wide item is centred at 10 + (300 -
            // 90) / 2 = 115.
            const double gap = n > 1 ? (room - itemsCross) / (n - 1) : 0;
            double cross = secCrossStart + (n == 1 ? (room - itemsCross) / 2 : 0);
            for (int i = first; i < end; ++i) {
                const Size sz = sizes[size_t(i)];
                // An item shorter than its line along the main axis is centred within the line's
                // length, which is the largest item in it.
                section.items[size_t(i)] = rect(pos + (lineMain - mainOf(sz)) / 2, cross, mainOf(sz), crossOf(sz));
                cross += crossOf(sz) + gap;
            }
            pos += lineMain;
            first = end;
            // Line spacing goes only between lines, never after the last line of a section.
            if (first < items)
                pos += flow.minimumLineSpacing;
        }
        pos += secMainEnd;
        const Size footerSize = (collectionDelegate ? collectionDelegate->referenceSizeForFooterInSection(this, s) : std::nullopt)
                                    .value_or(flow.footerReferenceSize);
        section.footer = rect(pos, 0, mainOf(footerSize), crossSpan);
        pos += mainOf(footerSize);
        sections.push_back(std::move(section));
    }
    // Recording the frame size lets layoutSubviews detect a resize and lay everything out again.
    laidOutFor = frame().size();
    setContentSize(vertical ? Size{crossSpan, pos} : Size{pos, crossSpan});
}

void CollectionView::recycle(CollectionReusableView* view)
{
    if (!view)
        return;
    // A view without a reuse identifier cannot be dequeued again, so it is detached and deleted
    // rather than pooled.
    if (view->reuseIdentifier().isEmpty()) {
        view->removeFromSuperview();
        view->deleteLater();
        return;
    }
    // A pooled view stays a subview but is hidden until it is dequeued again.
    view->hide();
    QString key = view->reuseIdentifier();
    // A view still in shownSupplementary gets the kind-prefixed key, matching the key that
    // dequeueReusableSupplementaryView looks up. This is why callers recycle before they clear
    // that map.
    for (const auto& [pairKey, shown] : shownSupplementary)
        if (shown == view)
            key = supplementaryKey(pairKey.second == 0 ? elementKindSectionHeader : elementKindSectionFooter, key);
    auto& list = pool[key];
    // Without this check, a view recycled twice would be handed out twice.
    if (std::find(list.begin(), list.end(), view) == list.end())
        list.emplace_back(view);
}

void CollectionView::layoutSubviews()
{
    // A full reload happens on first use with a source, or when the frame size differs from the
    // size the layout was computed for. Otherwise only the visible views are updated.
    if ((!loaded && source) || (loaded && laidOutFor != frame().size())) {
        reloadData();
        return;
    }
    layoutVisible();
}

void CollectionView::contentOffsetDidChange() { layoutVisible(); }

void CollectionView::layoutVisible()
{
    // A nested call during this pass returns at once.
    if (!loaded || inLayout || !source)
        return;
    inLayout = true;
    const Rect visible = bounds();
    std::map<IndexPath, QPointer<CollectionViewCell>> keep;
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& items = sections[size_t(s)].items;
        for (int i = 0; i < int(items.size()); ++i) {
            if (!intersects(items[size_t(i)], visible))
                continue;
            const IndexPath path = IndexPath::forItem(i, s);
            CollectionViewCell* cell = nullptr;
            // A cell already shown for this path is kept as it is. Only newly visible paths, or
            // paths whose cell was destroyed, go to the data source.
            if (auto it = shownCells.find(path); it != shownCells.end() && it->second)
                cell = it->second;
            else
                cell = source->cellForItemAtIndexPath(this, path);
            if (!cell)
                continue;
            if (cell->superview() != this)
                addSubview(cell);
            cell->setFrame(items[size_t(i)]);
            if (!cell->isViewHidden())
                cell->show();
            keep[path] = cell;
        }
    }
    // Cells for paths that are no longer in sight go back to the pool. Their entries are then
    // replaced by the kept map.
    for (auto& [path, cell] : shownCells)
        if (!keep.count(path) && cell)
            recycle(cell);
    shownCells = std::move(keep);

    std::map<std::pair<int, int>, QPointer<CollectionReusableView>> keepSupplementary;
    for (int s = 0; s < numberOfSections(); ++s) {
        for (int which = 0; which < 2; ++which) {
            const Rect f = which == 0 ? sections[size_t(s)].header : sections[size_t(s)].footer;
            // Empty headers and footers are skipped, so the data source is never asked for a view
            // it would have no room for.
            if (f.width <= 0 || f.height <= 0 || !intersects(f, visible))
                continue;
            const auto key = std::make_pair(s, which);
            CollectionReusableView* view = nullptr;
            if (auto it = shownSupplementary.find(key); it != shownSupplementary.end() && it->second)
                view = it->second;
            else
                view = source->viewForSupplementaryElementOfKind(this, which == 0 ? elementKindSectionHeader : elementKindSectionFooter,
                                                                 IndexPath::forItem(0, s));
            if (!view)
                continue;
            if (view->superview() != this)
                addSubview(view);
            view->setFrame(f);
            view->show();
            keepSupplementary[key] = view;
        }
    }
    for (auto& [key, view] : shownSupplementary)
        if (!keepSupplementary.count(key) && view)
            recycle(view);
    shownSupplementary = std::move(keepSupplementary);
    inLayout = false;
}

CollectionViewCell* CollectionView::cellForItemAtIndexPath(IndexPath indexPath) const
{
    const auto it = shownCells.find(indexPath);
    // Only cells currently in sight are found. Off-screen or pooled items give null.
    return it != shownCells.end() ? it->second.data() : nullptr;
}

std::vector<CollectionViewCell*> CollectionView::visibleCells() const
{
    std::vector<CollectionViewCell*> cells;
    // Cells destroyed while they were shown are skipped.
    for (const auto& [path, cell] : shownCells)
        if (cell)
            cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    std::vector<IndexPath> paths;
    // Paths come in the map's IndexPath order, not in screen order.
    for (const auto& [path, cell] : shownCells)
        paths.push_back(path);
    return paths;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) const
{
    // This is a linear scan of every item frame. A point in a gap, header or footer gives no path.
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& items = sections[size_t(s)].items;
        for (int i = 0; i < int(items.size()); ++i)
            if (items[size_t(i)].contains(point))
                return IndexPath::forItem(i, s);
    }
    return std::nullopt;
}

void CollectionView::scrollToItemAtIndexPath(IndexPath indexPath, ScrollPosition position, bool animated)
{
    // If the collection was never laid out, it is loaded now so that frames exist.
    if (!loaded && source)
        reloadData();
    if (!validItem(indexPath)) {
        qCWarning(lcKit) << "scroll to an item the collection does not have:" << indexPath.section << indexPath.row;
        return;
    }
    const Rect item = frameForItemAtIndexPath(indexPath);
    Point target = contentOffset();
    const double w = frame().width;
    const double h = frame().height;
    // Only the axis named by the position moves; the other keeps the current offset. Example: an
    // item at y 500 that is 100 tall, in a view 400 tall, centred vertically gives 550 - 200 =
    // 350.
    switch (position) {
    case ScrollPosition::Top: target.y = item.y; break;
    case ScrollPosition::CenteredVertically: target.y = item.midY() - h / 2; break;
    case ScrollPosition::Bottom: target.y = item.maxY() - h; break;
    case ScrollPosition::Left: target.x = item.x; break;
    case ScrollPosition::CenteredHorizontally: target.x = item.midX() - w / 2; break;
    case ScrollPosition::Right: target.x = item.maxX() - w; break;
    }
    const Point low = minimumContentOffset();
    const Point high = maximumContentOffset();
    // Clamping keeps an item near either end from scrolling past the content edges.
    target = {std::clamp(target.x, low.x, high.x), std::clamp(target.y, low.y, high.y)};
    setContentOffset(target, animated);
}

void CollectionView::tapAt(Point point)
{
    // Taps that miss every item, or that come when there is no delegate, do nothing.
    if (const auto path = indexPathForItemAtPoint(point); path && collectionDelegate)
        collectionDelegate->didSelectItemAtIndexPath(this, *path);
}

} // namespace kit
