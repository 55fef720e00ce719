/*
 * Builds a grid tile from an image view filling the cell and a 24-point delete button, and shows a
 * QVPicModel in them. setImgModel keeps the model and hides the delete button for the add tile. A
 * delete tap only calls picDeleteBlock, which the owner sets per row, and layoutSubviews places
 * both views from the content bounds.
 */
#include "user/QVPicCollectionViewCell.h"

#include "user/QVPicModel.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"

QVPicCollectionViewCell::QVPicCollectionViewCell(const QString& reuseIdentifier)
    : kit::CollectionViewCell(reuseIdentifier)
    , deleteBtn(new kit::Button)
    , imgV(new kit::ImageView)
{
    contentView()->addSubview(imgV);
    imgV->setContentMode(kit::ImageView::ContentMode::ScaleAspectFill);
    contentView()->addSubview(deleteBtn);
    deleteBtn->setImage(kit::Image::named(QStringLiteral("picshanchu")));
    deleteBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { deleteClick(); });
    // Called from the constructor to round the image view's corners once.
    awakeFromNib();
}

void QVPicCollectionViewCell::awakeFromNib()
{
    if (!imgV)
        return;
    imgV->setClipsToBounds(true);
    imgV->setCornerRadius(9);
}

void QVPicCollectionViewCell::setImgModel(std::shared_ptr<QVPicModel> imgModel)
{
    model = std::move(imgModel);
    if (!model)
        return;
    if (imgV)
        imgV->setImage(model->img);
    if (deleteBtn)
        deleteBtn->setViewHidden(model->isTouch);
}

void QVPicCollectionViewCell::deleteClick()
{
    if (picDeleteBlock)
        picDeleteBlock();
}

void QVPicCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    const kit::Rect b = contentView()->bounds();
    if (imgV)
        imgV->setFrame(b);
    if (deleteBtn)
        deleteBtn->setFrame({b.width - 26, 2, 24, 24});
}
