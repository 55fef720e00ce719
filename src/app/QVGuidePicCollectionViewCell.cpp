/*
 * Builds one guide page: a screen-sized picture view that fills and crops its picture. The cell
 * and its content view are both clear, so the controller's background shows where a page has no
 * picture.
 */
#include "app/QVGuidePicCollectionViewCell.h"

#include "services/QVLayout.h"

#include "kit/ui/ImageView.h"

QVGuidePicCollectionViewCell::QVGuidePicCollectionViewCell(const QString& identifier, kit::View* parent)
    : kit::CollectionViewCell(identifier, parent)
{
    // The whole screen, not the cell's frame: the pages are screen-sized.
    chatImgV = new kit::ImageView(kit::Rect{0, 0, kScreenWidth(), kScreenHeight()});
    chatImgV->setContentMode(kit::ImageView::ContentMode::ScaleAspectFill);
    chatImgV->setClipsToBounds(true);
    contentView()->addSubview(chatImgV);
    setBackgroundColor(Qt::transparent);
    contentView()->setBackgroundColor(Qt::transparent);
}
