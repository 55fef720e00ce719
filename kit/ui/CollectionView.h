#pragma once
#include "kit/ui/CollectionReusableView.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/CollectionViewDataSource.h"
#include "kit/ui/CollectionViewDelegate.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ScrollView.h"

#include <QHash>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kit {

// A grid of items laid out by a flow layout, with section headers and footers. Only the items
// in sight have cells; cells and supplementary views come from registered factories and are
// pooled by reuse identifier. With paging on, a drag, a wheel notch or an arrow key turns a page.
class CollectionView : public ScrollView {
    Q_OBJECT
public:
    enum class ScrollPosition { Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };
    static inline const QString elementKindSectionHeader = QStringLiteral("UICollectionElementKindSectionHeader");
    static inline const QString elementKindSectionFooter = QStringLiteral("UICollectionElementKindSectionFooter");

    explicit CollectionView(const Rect& frame, const CollectionViewFlowLayout& layout, View* parent = nullptr);
    ~CollectionView() override;

    [[nodiscard]] const CollectionViewFlowLayout& collectionViewLayout() const { return flow; }
    void setCollectionViewLayout(const CollectionViewFlowLayout& layout);
    void setDataSource(CollectionViewDataSource* source);
    [[nodiscard]] CollectionViewDataSource* dataSource() const { return source; }
    void setDelegate(CollectionViewDelegate* delegate);
    [[nodiscard]] CollectionViewDelegate* delegate() const { return collectionDelegate; }

    void registerCell(const QString& identifier, std::function<CollectionViewCell*()> factory);
    template <class Cell> void registerClass(const QString& identifier)
    {
        registerCell(identifier, [identifier] { return new Cell(identifier); });
    }
    void registerSupplementaryView(const QString& kind, const QString& identifier,
                                   std::function<CollectionReusableView*()> factory);
    // A pooled or new cell; null only when nothing is registered under the identifier.
    [[nodiscard]] CollectionViewCell* dequeueReusableCell(const QString& identifier, IndexPath indexPath);
    [[nodiscard]] CollectionReusableView* dequeueReusableSupplementaryView(const QString& kind, const QString& identifier,
                                                                           IndexPath indexPath);

    void reloadData();
    [[nodiscard]] int numberOfSections() const { return int(sections.size()); }
    [[nodiscard]] int numberOfItemsInSection(int section) const;
    // The item's frame in content coordinates; a zero rectangle for an item that does not exist.
    [[nodiscard]] Rect frameForItemAtIndexPath(IndexPath indexPath) const;
    [[nodiscard]] CollectionViewCell* cellForItemAtIndexPath(IndexPath indexPath) const;
    [[nodiscard]] std::vector<CollectionViewCell*> visibleCells() const;
    [[nodiscard]] std::vector<IndexPath> indexPathsForVisibleItems() const;
    [[nodiscard]] std::optional<IndexPath> indexPathForItemAtPoint(Point point) const;
    // Items outside the collection's items are ignored (logged).
    void scrollToItemAtIndexPath(IndexPath indexPath, ScrollPosition position, bool animated);

    [[nodiscard]] AccessibilityRole accessibilityRole() const override { return AccessibilityRole::List; }

protected:
    void layoutSubviews() override;
    void contentOffsetDidChange() override;
    void tapAt(Point point) override;

private:
    struct Section {
        Rect header;
        Rect footer;
        std::vector<Rect> items;
    };
    void computeLayout();
    void layoutVisible();
    void recycle(CollectionReusableView* view);
    [[nodiscard]] bool validItem(IndexPath indexPath) const;

    CollectionViewFlowLayout flow;
    CollectionViewDataSource* source = nullptr;
    CollectionViewDelegate* collectionDelegate = nullptr;
    std::vector<Section> sections;
    bool loaded = false;
    bool inLayout = false;
    Size laidOutFor;
    std::map<IndexPath, QPointer<CollectionViewCell>> shownCells;
    std::map<std::pair<int, int>, QPointer<CollectionReusableView>> shownSupplementary; // (section, 0 header / 1 footer)
    QHash<QString, std::vector<QPointer<CollectionReusableView>>> pool;
    QHash<QString, std::function<CollectionViewCell*()>> cellFactories;
    QHash<QString, std::function<CollectionReusableView*()>> supplementaryFactories;
};

} // namespace kit
