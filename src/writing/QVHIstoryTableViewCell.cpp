/*
 * Draws one history row as a bordered card inset within the row, and measures it. setModel stores
 * the record, fills both labels and lays out again. One private pass, place, both sets every frame
 * and returns the row height. Because sizeThatFits and layoutSubviews both run it, the measured
 * height and the drawn card always match.
 */
#include "writing/QVHIstoryTableViewCell.h"

#include "services/QVColor.h"
#include "services/QVLocalization.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

namespace {
// This is the pool key cell() dequeues with and gives to rows it creates.
const QString kIdentifier = QStringLiteral("QVHIstoryTableViewCell");
// These are the card's gap to the row's sides and to its top and bottom. kPadding is the space
// inside the card.
constexpr double kCardInsetX = 15;
constexpr double kCardInsetY = 6;
constexpr double kPadding = 12;
} // namespace

QVHIstoryTableViewCell::QVHIstoryTableViewCell(const QString& reuseIdentifier)
    : kit::TableViewCell(reuseIdentifier)
    , backView(new kit::View(contentView()))
    , titleLabel(new kit::Label(backView))
    , questionLabel(new kit::Label(backView))
    , questionTitleLabel(new kit::ImageView(backView))
{
    setBackgroundColor(Qt::black);
    contentView()->setBackgroundColor(Qt::black);
    setSelectionStyle(SelectionStyle::None);

    backView->setBackgroundColor(Qt::black);
    // Clipping keeps the labels inside the rounded corners.
    backView->setClipsToBounds(true);
    backView->setCornerRadius(9);
    backView->setBorder(1, initWithColor(QStringLiteral("#3D5E5E")));

    titleLabel->setFont(kit::Font::systemFont(15, kit::Font::Weight::Medium));
    titleLabel->setTextColor(initWithColor(QStringLiteral("#D3BED0")));
    questionLabel->setFont(kit::Font::systemFont(13));
    // Longer content is cut off after three lines.
    questionLabel->setNumberOfLines(3);
    questionLabel->setTextColor(initWithColor(QStringLiteral("#D4C7D8")));
    questionTitleLabel->setImage(kit::Image::named(localizedString(QStringLiteral("historyWentiImage"))));
}

QVHIstoryTableViewCell* QVHIstoryTableViewCell::cell(kit::TableView* table)
{
    // qobject_cast gives null for a pooled row of another class. A null table skips the pool. Both
    // cases fall through to a new row.
    if (auto* reused = qobject_cast<QVHIstoryTableViewCell*>(table ? table->dequeueReusableCell(kIdentifier) : nullptr))
        return reused;
    return new QVHIstoryTableViewCell(kIdentifier);
}

void QVHIstoryTableViewCell::setModel(std::shared_ptr<QVChatModel> model)
{
    record = std::move(model);
    if (titleLabel)
        titleLabel->setText(record ? record->title : QString());
    if (questionLabel)
        questionLabel->setText(record ? record->content : QString());
    // The frames are recomputed at once, so the label heights follow the new texts.
    layoutSubviews();
}

// Take a width of 375 and a 20×20 icon. The card is then 345 wide, and the title starts at x 40
// with width 293 and height 21. With empty content the text sits at y 41, 0 high. The card is 53
// high and the row 65.
double QVHIstoryTableViewCell::place(double width) const
{
    // If any child view is already gone, the row measures 0 and no frame changes.
    if (!backView || !titleLabel || !questionLabel || !questionTitleLabel)
        return 0;
    const double cardWidth = std::max(0.0, width - 2 * kCardInsetX);
    const kit::Size icon = questionTitleLabel->sizeThatFits({});
    questionTitleLabel->setFrame({kPadding, kPadding, icon.width, icon.height});
    const double titleX = kPadding + icon.width + 8;
    // The title row is at least 21 high, or the icon's height if that is taller.
    titleLabel->setFrame({titleX, kPadding, std::max(0.0, cardWidth - titleX - kPadding), std::max(icon.height, 21.0)});
    const double textWidth = std::max(0.0, cardWidth - 2 * kPadding);
    // Empty content measures 0, so no blank space is kept under the title.
    const double textHeight = questionLabel->text().isEmpty() ? 0 : questionLabel->sizeThatFits({textWidth, 0}).height;
    questionLabel->setFrame({kPadding, titleLabel->frame().maxY() + 8, textWidth, textHeight});
    const double cardHeight = questionLabel->frame().maxY() + kPadding;
    backView->setFrame({kCardInsetX, kCardInsetY, cardWidth, cardHeight});
    return cardHeight + 2 * kCardInsetY;
}

kit::Size QVHIstoryTableViewCell::sizeThatFits(kit::Size size) const { return {size.width, place(size.width)}; }

void QVHIstoryTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    place(contentView()->bounds().width);
}
