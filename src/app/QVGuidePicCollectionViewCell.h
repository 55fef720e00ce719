#pragma once
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/Image.h"

namespace kit {
class ImageView;
}

// One page of the onboarding guide: a picture the size of the whole screen.
class QVGuidePicCollectionViewCell : public kit::CollectionViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("QVGuidePicCollectionViewCell");

    explicit QVGuidePicCollectionViewCell(const QString& identifier = kReuseIdentifier, kit::View* parent = nullptr);

    kit::ImageView* chatImgV = nullptr;
    kit::Image chatImg;
};
