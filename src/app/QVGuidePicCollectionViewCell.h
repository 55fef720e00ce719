#pragma once
#include "kit/CollectionViewCell.h"
#include "kit/Image.h"

namespace kit {
class ImageView;
}

// One page of the onboarding guide: a picture the size of the whole screen.
class QVGuidePicCollectionViewCell : public kit::CollectionViewCell {
    Q_OBJECT
public:
    explicit QVGuidePicCollectionViewCell(const kit::Rect& frame = {});

    kit::ImageView* chatImgV = nullptr;
    kit::Image chatImg;
};
