/*
 * Pages horizontally through lists that a data source provides, one page per list. A list is asked
 * for only when its page comes into sight, and both the list and its view are kept by index until
 * reloadData throws them all away and asks for the count again. The first layout runs reloadData.
 * The current page changes, and pageDidChange is called, only when the offset comes to rest on a
 * whole page.
 */
#include "kit/ui/PagingListContainer.h"

#include <cmath>

namespace kit {

PagingListContainer::PagingListContainer(PagingListContainerDataSource* dataSource, View* parent)
    : ScrollView(parent)
    , source(dataSource)
{
    setPagingEnabled(true);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
}

PagingListContainer::~PagingListContainer() = default;

void PagingListContainer::reloadData()
{
    // Only the views are detached here; the list objects are simply dropped from the map.
    for (auto& [index, view] : listViews) {
        if (view)
            view->removeFromSuperview();
    }
    lists.clear();
    listViews.clear();
    // A negative count from the source is taken as 0.
    count = source ? std::max(0, source->numberOfListsInListContainerView(this)) : 0;
    // Keeps the current page inside the new count, or at 0 when there are no lists.
    current = std::clamp(current, 0, std::max(0, count - 1));
    loadedOnce = true;
    setNeedsLayout();
    // loadedOnce is already set, so this layout does not call reloadData again.
    layoutIfNeeded();
}

PagingListContainerList* PagingListContainer::listAtIndex(int index) const
{
    const auto found = lists.find(index);
    return found == lists.end() ? nullptr : found->second;
}

void PagingListContainer::scrollToIndex(int index, bool animated)
{
    if (index < 0 || index >= count)
        return;
    // Loaded before scrolling so that the page is in place even during an animated scroll.
    loadList(index);
    setContentOffset({index * frame().width, 0}, animated);
}

void PagingListContainer::layoutSubviews()
{
    ScrollView::layoutSubviews();
    if (!loadedOnce) {
        reloadData();
        return;
    }
    const Rect f = frame();
    setContentSize({f.width * count, f.height});
    for (const auto& [index, view] : listViews)
        placeList(index);
    // A new width keeps the same page in sight.
    if (contentOffset().x != current * f.width)
        setContentOffset({current * f.width, 0});
    loadListsInSight();
}

void PagingListContainer::contentOffsetDidChange()
{
    ScrollView::contentOffsetDidChange();
    loadListsInSight();
    const double width = frame().width;
    if (width <= 0)
        return;
    const double page = contentOffset().x / width;
    const int settled = int(std::lround(page));
    // Mid-scroll offsets change nothing; for a width of 390 an offset of 780 settles on page 2.
    if (std::abs(page - settled) < 1e-6 && settled != current && settled >= 0 && settled < count) {
        current = settled;
        if (pageDidChange)
            pageDidChange(current);
    }
}

void PagingListContainer::loadListsInSight()
{
    const double width = frame().width;
    if (width <= 0 || count == 0)
        return;
    const double page = contentOffset().x / width;
    // Floor and ceiling load at most the two pages in sight; page 1.4 loads 1 and 2.
    loadList(std::clamp(int(std::floor(page)), 0, count - 1));
    loadList(std::clamp(int(std::ceil(page)), 0, count - 1));
}

void PagingListContainer::loadList(int index)
{
    // An index whose list came back null stays in the map, so the source is not asked for it
    // again.
    if (!source || index < 0 || index >= count || lists.count(index))
        return;
    PagingListContainerList* list = source->initListForIndex(this, index);
    lists[index] = list;
    View* view = list ? list->listView() : nullptr;
    if (!view)
        return;
    listViews[index] = view;
    addSubview(view);
    placeList(index);
}

void PagingListContainer::placeList(int index)
{
    const auto found = listViews.find(index);
    if (found == listViews.end() || !found->second)
        return;
    const Rect f = frame();
    // Page n sits at n widths along the content; page 2 at a width of 390 starts at x 780.
    found->second->setFrame({index * f.width, 0, f.width, f.height});
}

} // namespace kit
