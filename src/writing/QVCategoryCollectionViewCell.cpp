/*
 * Sets up and lays out one catalog tile. The constructor makes the card, picture, name label and
 * start button as children of contentView and styles them. setDict fills the picture and name from
 * a tool item. layoutSubviews places the four children from the tile's current bounds.
 */
#include "writing/QVCategoryCollectionViewCell.h"

#include "services/QVColor.h"
#include "widgets/QVStartButton.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

QVCategoryCollectionViewCell::QVCategoryCollectionViewCell(const QString& identifier, kit::View* parent)
    : kit::CollectionViewCell(identifier, parent)
    , imgV(new kit::ImageView(contentView()))
    , categoryL(new kit::Label(contentView()))
    , typeImgV(new kit::ImageView(contentView()))
    , startBtn(new kit::Button(contentView()))
{
    imgV->setBackgroundColor(initWithColor(QStringLiteral("#121C2A")));
    typeImgV->setContentMode(kit::ImageView::ContentMode::ScaleAspectFit);
    categoryL->setTextColor(paleTextColor());

    categoryL->setFont(kit::Font::systemFont(15));
    imgV->setClipsToBounds(true);
    imgV->setCornerRadius(8);
    imgV->setBorder(1, initWithColor(QStringLiteral("#3D5E5E")));
    setUpStartButton(startBtn);
}

void QVCategoryCollectionViewCell::setDict(const std::optional<QVariantMap>& dict)
{
    // The item is kept as given, even with no value, so dict() returns exactly what was last set.
    item = dict;
    const QVariantMap values = dict.value_or(QVariantMap());
    const QVariant image = values.value(QStringLiteral("image"));
    // The fallback picture is used only when the "image" key is absent.
    if (typeImgV)
        typeImgV->setImage(kit::Image::named(image.isValid() ? image.toString() : QStringLiteral("category2-1-1")));
    if (categoryL)
        categoryL->setText(values.value(QStringLiteral("des")).toString());
}

void QVCategoryCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    // If any child has been destroyed, the QPointers are null and layout is skipped.
    if (!imgV || !categoryL || !typeImgV || !startBtn)
        return;
    // A card filling the tile; the picture at the left, name and start button beside it.
    const kit::Rect b = contentView()->bounds();
    imgV->setFrame(b);
    constexpr double kPicture = 40;
    // For an 80-high tile, the picture sits at y = 20 and textX = 12 + 40 + 10 = 62. The start
    // button then sits at y = 80 - 36 = 44.
    typeImgV->setFrame({12, (b.height - kPicture) / 2, kPicture, kPicture});
    const double textX = typeImgV->frame().maxX() + 10;
    // The width is clamped at 0 so a narrow tile never gets a negative label width.
    categoryL->setFrame({textX, 12, std::max(0.0, b.width - textX - 8), 22});
    startBtn->setFrame({textX, b.height - 12 - 24, 56, 24});
}
