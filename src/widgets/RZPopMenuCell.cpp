/*
 * Builds a pop-menu row: a centred label over a one-point dark line, both inset 10 points from
 * each side. layoutSubviews sets both frames from the content bounds, and the constructor calls it
 * once so a fresh cell already has frames.
 */
#include "widgets/RZPopMenuCell.h"

#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

RZPopMenuCell::RZPopMenuCell(const QString& reuseIdentifier)
    : kit::TableViewCell(reuseIdentifier)
{
    labText = new kit::Label(contentView());
    labText->setTextAlignment(Qt::AlignHCenter);
    labText->setFont(kit::Font::systemFont(14));
    lineView = new kit::View(contentView());
    // As woken from its interface file: clear backgrounds and a dark rose line.
    setBackgroundColor(Qt::transparent);
    contentView()->setBackgroundColor(Qt::transparent);
    lineView->setBackgroundColor(QColor(71, 45, 53));
    lineView->setAlpha(1);
    layoutSubviews();
}

RZPopMenuCell* RZPopMenuCell::cellWithTableView(kit::TableView* tableView)
{
    // A null table skips dequeueing and gives a new cell under the default identifier.
    if (auto* cell = qobject_cast<RZPopMenuCell*>(tableView ? tableView->dequeueReusableCell(QStringLiteral("PopMenuCell")) : nullptr))
        return cell;
    return new RZPopMenuCell;
}

void RZPopMenuCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const kit::Rect b = contentView()->bounds();
    // std::max keeps widths from going negative in narrow cells; a 120 by 40 row gives a 100 by 39
    // label and a line at y 39.
    labText->setFrame({10, 0, std::max(0.0, b.width - 20), b.height - 1});
    lineView->setFrame({10, b.height - 1, std::max(0.0, b.width - 20), 1});
}
