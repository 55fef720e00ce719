/*
 * Declares how a collection view asks for its content: the number of sections and items, a cell
 * for each index path, and optional header or footer views. Only the item count and the cell must
 * be given.
 */
#pragma once
#include "kit/core/IndexPath.h"

#include <QString>

namespace kit {

class CollectionView;
class CollectionViewCell;
class CollectionReusableView;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    // A source that does not override this has one section.
    virtual int numberOfSectionsInCollectionView(CollectionView*) { return 1; }
    virtual int numberOfItemsInSection(CollectionView* collection, int section) = 0;
    virtual CollectionViewCell* cellForItemAtIndexPath(CollectionView* collection, IndexPath indexPath) = 0;
    // Kind is CollectionView::elementKindSectionHeader or ...Footer.
    virtual CollectionReusableView* viewForSupplementaryElementOfKind(CollectionView*, const QString& /*kind*/, IndexPath)
    {
        // Null means the source has no view of this kind to offer.
        return nullptr;
    }
};

} // namespace kit
