#pragma once
#include "kit/Image.h"
#include "kit/View.h"

namespace kit {
class ImageView;
}

// One page of the onboarding guide: a picture the size of the whole screen.
class QVGuidePicCollectionViewCell : public kit::View {
    Q_OBJECT
public:
    static inline const QString reuseIdentifier = QStringLiteral("QVGuidePicCollectionViewCell");

    explicit QVGuidePicCollectionViewCell(const kit::Rect& frame = {}, kit::View* parent = nullptr);

    kit::ImageView* chatImgV = nullptr;
    kit::Image chatImg;
};
