#include "app/QVGuidePicCollectionViewCell.h"

#include "services/QVLayout.h"

#include "kit/ImageView.h"

QVGuidePicCollectionViewCell::QVGuidePicCollectionViewCell(const kit::Rect& frame, kit::View* parent)
    : kit::View(frame, parent)
{
    // The whole screen, not the cell's frame: the pages are screen-sized.
    chatImgV = new kit::ImageView(kit::Rect{0, 0, kScreenWidth(), kScreenHeight()});
    chatImgV->setContentMode(kit::ImageView::ContentMode::ScaleAspectFill);
    chatImgV->setClipsToBounds(true);
    addSubview(chatImgV);
    setBackgroundColor(Qt::transparent);
}
