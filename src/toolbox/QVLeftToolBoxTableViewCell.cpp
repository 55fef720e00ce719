/*
 * Draws a category cell of the toolbox's left column: a centred, two-line label in a rounded,
 * bordered box, inset within the row. Cells are reused through the table's queue under one
 * identifier. The owner sets model and then calls applyModel, which restyles the label as selected
 * or unselected each time, so a reused cell never keeps the previous row's look.
 */
#include "toolbox/QVLeftToolBoxTableViewCell.h"

#include "services/QVColor.h"
#include "toolbox/QVToolBoxModel.h"

#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/core/UserDefaults.h"

namespace {

const QString kIdentifier = QStringLiteral("QVLeftToolBoxTableViewCell");

// Chinese titles are short and take the larger type.
double boxFontSize()
{
    // This is called only from the constructor, so the font size is fixed when a cell is made. A
    // language change reaches only cells created after it, not reused ones.
    const QString language = kit::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("configurationLanguage"));
    return language == QLatin1String("zh-Hans") || language == QLatin1String("zh-Hant") ? 15 : 13;
}

} // namespace

QVLeftToolBoxTableViewCell::QVLeftToolBoxTableViewCell(const QString& reuseIdentifier)
    : kit::TableViewCell(reuseIdentifier)
    , boxLabel(new kit::Label(contentView()))
{
    setBackgroundColor(Qt::transparent);
    contentView()->setBackgroundColor(Qt::transparent);
    setSelectionStyle(SelectionStyle::None);
    boxLabel->setClipsToBounds(true);
    boxLabel->setCornerRadius(8);
    boxLabel->setTextAlignment(Qt::AlignHCenter);
    boxLabel->setNumberOfLines(2);
    boxLabel->setFont(kit::Font::systemFont(boxFontSize(), kit::Font::Weight::Semibold));
}

QVLeftToolBoxTableViewCell* QVLeftToolBoxTableViewCell::cell(kit::TableView* table)
{
    // qobject_cast gives null for a queued cell of another class, and that case falls through to a
    // new cell.
    if (auto* reused = qobject_cast<QVLeftToolBoxTableViewCell*>(table->dequeueReusableCell(kIdentifier)))
        return reused;
    return new QVLeftToolBoxTableViewCell(kIdentifier);
}

void QVLeftToolBoxTableViewCell::applyModel()
{
    if (!model || !boxLabel)
        return;
    boxLabel->setText(model->type);
    if (model->isSelect) {
        boxLabel->setTextColor(initWithColor(QStringLiteral("#FDF7FF")));
        boxLabel->setBorder(1, initWithColor(QStringLiteral("3D5E5E")));
        boxLabel->setBackgroundColor(Qt::transparent);
    } else {
        boxLabel->setTextColor(initWithColor(QStringLiteral("#767982")));
        boxLabel->setBorder(1, Qt::black);
        boxLabel->setBackgroundColor(initWithColor(QStringLiteral("151A1A")));
    }
}

void QVLeftToolBoxTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const kit::Rect bounds = contentView()->bounds();
    if (boxLabel)
        boxLabel->setFrame({6, 5, bounds.width - 12, bounds.height - 10});
}
