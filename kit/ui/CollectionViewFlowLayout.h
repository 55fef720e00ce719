#pragma once
#include "kit/core/Geometry.h"

namespace kit {

// Items in lines: rows that wrap for vertical scrolling, columns for horizontal. Lines are
// justified (a line of one item is centred), as the platform's flow layout does.
struct CollectionViewFlowLayout final {
    enum class ScrollDirection { Vertical, Horizontal };
    ScrollDirection scrollDirection = ScrollDirection::Vertical;
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    Size headerReferenceSize;
    Size footerReferenceSize;
    // Kept for screens that set them; headers and footers scroll with their section here.
    bool sectionHeadersPinToVisibleBounds = false;
    bool sectionFootersPinToVisibleBounds = false;
};

} // namespace kit
