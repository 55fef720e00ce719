/*
 * Shows a row of equal-width title labels built from a shared data source, with an image view slid
 * under the selected one. A selection comes from a tap, from selectItemAtIndex or from the paging
 * container's pageDidChange callback, and every path goes through applySelection. applySelection
 * recolours the labels, moves the indicator, pages the container when asked and tells the
 * delegate.
 */
#include "kit/ui/SegmentedView.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PagingListContainer.h"

#include <QMouseEvent>

namespace kit {

namespace {
constexpr double kIndicatorSlideSeconds = 0.25;
} // namespace

SegmentedView::SegmentedView(View* parent)
    : View(parent)
    , indicatorView(new ImageView(this))
{
    // Kept hidden until there are titles to sit under.
    indicatorView->setViewHidden(true);
}

SegmentedView::~SegmentedView()
{
    // The container is held by QPointer, so this is skipped if it was destroyed first; clearing
    // the callback stops a later page change from reaching this view.
    if (container)
        container->pageDidChange = nullptr;
}

void SegmentedView::setDataSource(std::shared_ptr<SegmentedTitleDataSource> dataSource)
{
    source = std::move(dataSource);
    reloadTitles();
}

void SegmentedView::setIndicatorImage(const Image& image, Size size)
{
    indicatorView->setImage(image);
    indicatorSize = size;
    indicatorView->setViewHidden(labels.empty());
    setNeedsLayout();
}

void SegmentedView::setListContainer(PagingListContainer* listContainer)
{
    // Only one container drives this bar, so the previous one's callback is dropped before the new
    // one is hooked up.
    if (container)
        container->pageDidChange = nullptr;
    container = listContainer;
    if (!container)
        return;
    QPointer<SegmentedView> self(this);
    // Passes false so a page change selects the title without paging the container again. The
    // QPointer makes the callback do nothing once this view is gone.
    container->pageDidChange = [self](int index) {
        if (self)
            self->applySelection(index, false);
    };
}

Label* SegmentedView::titleLabelAtIndex(int index) const
{
    return index >= 0 && size_t(index) < labels.size() ? labels[size_t(index)] : nullptr;
}

void SegmentedView::selectItemAtIndex(int index)
{
    applySelection(index, true);
}

void SegmentedView::reloadTitles()
{
    // Labels are rebuilt from scratch, one per title; no source gives an empty list and no labels.
    for (Label* label : labels)
        delete label;
    labels.clear();
    const QStringList titles = source ? source->titles : QStringList();
    for (const QString& title : titles) {
        auto* label = new Label(this);
        label->setText(title);
        label->setTextAlignment(Qt::AlignHCenter);
        labels.push_back(label);
    }
    // Keeps the old selection where it still fits: 4 with three titles becomes 2.
    selected = labels.empty() ? 0 : std::clamp(selected, 0, int(labels.size()) - 1);
    indicatorView->setViewHidden(labels.empty() || indicatorView->image().isNull());
    // The index usually equals selected here, so this only restyles the labels and snaps the
    // indicator, with no animation and no delegate call.
    applySelection(selected, false);
    setNeedsLayout();
}

double SegmentedView::itemWidth() const
{
    return labels.empty() ? 0 : frame().width / double(labels.size());
}

void SegmentedView::applySelection(int index, bool pageContainer)
{
    // Out-of-range indexes are ignored. Labels exist only when a source was set, so source is
    // non-null below.
    if (labels.empty() || index < 0 || size_t(index) >= labels.size())
        return;
    const bool changed = index != selected;
    selected = index;
    for (size_t i = 0; i < labels.size(); ++i) {
        const bool on = int(i) == selected;
        labels[i]->setTextColor(on ? source->titleSelectedColor : source->titleNormalColor);
        labels[i]->setFont(on ? source->titleSelectedFont : source->titleNormalFont);
    }
    const double width = itemWidth();
    // Centres the indicator on the title: with width 100, selected 1 and an indicator 20 wide, x
    // is 100 × 1.5 − 10 = 140.
    const Rect target{width * (selected + 0.5) - indicatorSize.width / 2, (frame().height - indicatorSize.height) / 2,
                      indicatorSize.width, indicatorSize.height};
    View::animate(changed ? kIndicatorSlideSeconds : 0, [this, target] { indicatorView->setFrame(target); });
    if (pageContainer && container)
        container->scrollToIndex(selected, true);
    // The delegate hears only of real changes, not of reselecting the current title.
    if (changed && barDelegate)
        barDelegate->didSelectedItemAtIndex(this, selected);
}

void SegmentedView::layoutSubviews()
{
    View::layoutSubviews();
    const double width = itemWidth();
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i]->setFrame({width * double(i), 0, width, frame().height});
    indicatorView->setFrame({width * (selected + 0.5) - indicatorSize.width / 2,
                             (frame().height - indicatorSize.height) / 2, indicatorSize.width, indicatorSize.height});
}

void SegmentedView::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes the release come to this view.
    event->accept();
}

void SegmentedView::mouseReleaseEvent(QMouseEvent* event)
{
    const double width = itemWidth();
    if (width <= 0 || !rect().contains(event->position().toPoint())) {
        View::mouseReleaseEvent(event);
        return;
    }
    // The x 250 with titles 100 wide gives index 2; the clamp keeps a release on the right edge on
    // the last title.
    selectItemAtIndex(std::clamp(int(event->position().x() / width), 0, int(labels.size()) - 1));
    event->accept();
}

} // namespace kit
