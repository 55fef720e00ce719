/*
 * Builds the user tab's row: a rounded, clipped card (userV) inset inside the content view,
 * holding the title label and a 16-point arrow image. Colours come from awakeFromNib, called at
 * the end of the constructor. Frames are recomputed from the content bounds on every layout pass.
 */
#include "user/QVUserTableViewCell.h"

#include "services/QVColor.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

namespace {
const QString kIdentifier = QStringLiteral("QVUserTableViewCell");
}

QVUserTableViewCell::QVUserTableViewCell(const QString& reuseIdentifier)
    : kit::TableViewCell(reuseIdentifier)
    , label(new kit::Label)
    , userImageV(new kit::ImageView)
    , userV(new kit::View)
{
    // The card's parts, as its interface would lay them out.
    contentView()->addSubview(userV);
    userV->setCornerRadius(12);
    userV->setClipsToBounds(true);
    userV->addSubview(label);
    label->setFont(kit::Font::systemFont(15, kit::Font::Weight::Medium));
    userV->addSubview(userImageV);
    userImageV->setImage(kit::Image::named(QStringLiteral("wodejiantou")));
    userImageV->setContentMode(kit::ImageView::ContentMode::ScaleAspectFit);
    setSelectionStyle(SelectionStyle::None);
    // Must run after the subviews exist, since it colours label and userV; its null checks guard
    // the QPointer fields.
    awakeFromNib();
}

void QVUserTableViewCell::awakeFromNib()
{
    setBackgroundColor(Qt::transparent);
    contentView()->setBackgroundColor(Qt::transparent);
    if (label)
        label->setTextColor(initWithColor(QStringLiteral("#ECEDFC")));
    if (userV)
        userV->setBackgroundColor(initWithColor(QStringLiteral("2A2A2A")));
}

QVUserTableViewCell* QVUserTableViewCell::cell(kit::TableView* table)
{
    // A pooled cell of another class makes qobject_cast return null, so a new cell is built. New
    // cells carry the same identifier, so they return to the pool.
    if (auto* reused = qobject_cast<QVUserTableViewCell*>(table->dequeueReusableCell(kIdentifier)))
        return reused;
    return new QVUserTableViewCell(kIdentifier);
}

void QVUserTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const kit::Rect bounds = contentView()->bounds();
    if (userV)
        userV->setFrame({20, 6, bounds.width - 40, bounds.height - 12});
    // Card size comes from the bounds, not from userV's frame. A 375-wide, 60-high row gives a 335
    // by 48 card, a 273-wide label from x 18, and the arrow at x 303, y 16.
    const double cardWidth = bounds.width - 40;
    const double cardHeight = bounds.height - 12;
    if (label)
        label->setFrame({18, 0, cardWidth - 18 - 44, cardHeight});
    if (userImageV)
        userImageV->setFrame({cardWidth - 16 - 16, (cardHeight - 16) / 2, 16, 16});
}
