#pragma once
#include "app/QVBaseMainViewController.h"

#include "kit/ui/CollectionViewDataSource.h"
#include "kit/ui/CollectionViewDelegate.h"

#include <QPointer>
#include <QVariantList>

namespace kit {
class CollectionView;
} // namespace kit

// The writing-tool catalog, root of the first tab: every tool as a tile in titled sections, the
// pinned tools in a commonly-used section on top. A tile opens its tool's form. The catalog is
// rebuilt whenever a form pins or unpins a tool ("insertNormal"), and asks once for a store
// review when the launch has flagged it.
class QVCategoryViewController : public QVBaseMainViewController,
                                 private kit::CollectionViewDataSource,
                                 private kit::CollectionViewDelegate {
    Q_OBJECT
public:
    explicit QVCategoryViewController(QObject* parent = nullptr);
    ~QVCategoryViewController() override;

    QPointer<kit::CollectionView> colV;
    // The sections shown, as stored in "categoryList".
    QVariantList categorys;
    // The default tool list of the interface language, from the last refresh.
    QVariantList models;

    // Rebuilds the sections and reloads the tiles.
    virtual void insertNormal();
    // Opens the form of the tile at the index path (nothing for a tile that names no tool).
    void openCategoryItem(kit::IndexPath indexPath);

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void setUpViews();
    int numberOfSectionsInCollectionView(kit::CollectionView* collection) override;
    int numberOfItemsInSection(kit::CollectionView* collection, int section) override;
    kit::CollectionViewCell* cellForItemAtIndexPath(kit::CollectionView* collection, kit::IndexPath indexPath) override;
    kit::CollectionReusableView* viewForSupplementaryElementOfKind(kit::CollectionView* collection, const QString& kind,
                                                                   kit::IndexPath indexPath) override;
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView* collection, int section) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView* collection, int section) override;
    void didSelectItemAtIndexPath(kit::CollectionView* collection, kit::IndexPath indexPath) override;
    [[nodiscard]] QVariantList itemsOfSection(int section) const;
};
