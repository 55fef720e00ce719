/*
 * Shows a piece of text in a rounded box inside a table row. Both sizeThatFits and layoutSubviews
 * get the text height from labelHeight, so the row height asked for and the box laid out agree.
 * The box is inset 15 points across and 6 down in the row, and the text is inset 12 points inside
 * the box. cell reuses a dequeued row when it is of this type and otherwise makes a new one.
 */
#include "chat/QVMoreDemoTableViewCell.h"

#include "services/QVColor.h"

#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

namespace {
const QString kIdentifier = QStringLiteral("QVMoreDemoTableViewCell");
// Box inset in the row, text inset in the box.
constexpr double kBoxX = 15;
constexpr double kBoxY = 6;
constexpr double kTextX = 12;
constexpr double kTextY = 12;
} // namespace

QVMoreDemoTableViewCell::QVMoreDemoTableViewCell(const QString& reuseIdentifier)
    : kit::TableViewCell(reuseIdentifier)
    , demoV(new kit::View(contentView()))
    , demoLabel(new kit::Label(demoV))
{
    demoLabel->setTextColor(initWithColor(QStringLiteral("#FDF7FF")));
    demoLabel->setFont(kit::Font::systemFont(15));
    demoLabel->setNumberOfLines(0);
    setBackgroundColor(initWithColor(QStringLiteral("#1D2636")));
    contentView()->setBackgroundColor(initWithColor(QStringLiteral("#1D2636")));
    demoV->setBackgroundColor(initWithColor(QStringLiteral("#263547")));
    demoV->setClipsToBounds(true);
    demoV->setCornerRadius(8);
}

QVMoreDemoTableViewCell* QVMoreDemoTableViewCell::cell(kit::TableView* table)
{
    // A dequeued cell of another type fails the cast and a new cell is made.
    if (auto* reused = qobject_cast<QVMoreDemoTableViewCell*>(table->dequeueReusableCell(kIdentifier)))
        return reused;
    return new QVMoreDemoTableViewCell(kIdentifier);
}

double QVMoreDemoTableViewCell::labelHeight(double width) const
{
    if (!demoLabel)
        return 0;
    // Text width is the row width minus 54 (15 plus 12 at each side); a 375-wide row gives 321,
    // and any row narrower than 54 gives 0.
    const double textWidth = std::max(0.0, width - 2 * (kBoxX + kTextX));
    return demoLabel->font().boundingRect(demoLabel->text(), {textWidth, kit::Font::kUnlimited}).height;
}

kit::Size QVMoreDemoTableViewCell::sizeThatFits(kit::Size size) const
{
    // Row height is the text height plus 36 (6 plus 12 above and below); for example, text 40 high
    // gives a 76-point row.
    return {size.width, labelHeight(size.width) + 2 * (kBoxY + kTextY)};
}

void QVMoreDemoTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    if (!demoV || !demoLabel)
        return;
    const double width = contentView()->bounds().width;
    const double textHeight = labelHeight(width);
    // The box is 24 points taller than the text, matching the 12-point text inset at its top and
    // bottom.
    demoV->setFrame({kBoxX, kBoxY, width - 2 * kBoxX, textHeight + 2 * kTextY});
    demoLabel->setFrame({kTextX, kTextY, width - 2 * (kBoxX + kTextX), textHeight});
}
