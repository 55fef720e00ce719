#pragma once
#include "kit/ui/Image.h"
#include "kit/ui/SegmentedTitleDataSource.h"
#include "kit/ui/View.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace kit {

class ImageView;
class Label;
class PagingListContainer;
class SegmentedView;

class SegmentedViewDelegate {
public:
    virtual ~SegmentedViewDelegate() = default;
    // A title was chosen, by a tap or by paging the list container.
    virtual void didSelectedItemAtIndex(SegmentedView* /*view*/, int /*index*/) {}
};

// A bar of titles of equal width with a picture indicator behind the selected one. Tapping a
// title selects it and pages the list container there; paging the container selects its title.
class SegmentedView : public View {
    Q_OBJECT
public:
    explicit SegmentedView(View* parent = nullptr);
    ~SegmentedView() override;

    void setDataSource(std::shared_ptr<SegmentedTitleDataSource> source);
    [[nodiscard]] const std::shared_ptr<SegmentedTitleDataSource>& dataSource() const { return source; }
    void setDelegate(SegmentedViewDelegate* delegate) { barDelegate = delegate; }
    // A picture of the given size, centred on the selected title.
    void setIndicatorImage(const Image& image, Size size);
    void setListContainer(PagingListContainer* container);
    [[nodiscard]] PagingListContainer* listContainer() const { return container; }

    [[nodiscard]] int selectedIndex() const { return selected; }
    void selectItemAtIndex(int index);
    [[nodiscard]] int numberOfItems() const { return int(labels.size()); }
    [[nodiscard]] Label* titleLabelAtIndex(int index) const;
    [[nodiscard]] ImageView* indicator() const { return indicatorView; }

protected:
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void reloadTitles();
    void applySelection(int index, bool pageContainer);
    [[nodiscard]] double itemWidth() const;

    std::shared_ptr<SegmentedTitleDataSource> source;
    SegmentedViewDelegate* barDelegate = nullptr;
    QPointer<PagingListContainer> container;
    ImageView* indicatorView = nullptr;
    Size indicatorSize;
    std::vector<Label*> labels;
    int selected = 0;
};

} // namespace kit
