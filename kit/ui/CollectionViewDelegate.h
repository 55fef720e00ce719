#pragma once
#include "kit/core/Geometry.h"
#include "kit/core/IndexPath.h"
#include "kit/ui/ScrollView.h"

#include <optional>

namespace kit {

class CollectionView;

// Sizes and selection; every callback is optional, an empty size takes the layout's.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView*, IndexPath) { return std::nullopt; }
    virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView*, int) { return std::nullopt; }
    virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView*, int) { return std::nullopt; }
    virtual void didSelectItemAtIndexPath(CollectionView*, IndexPath) {}
};

} // namespace kit
