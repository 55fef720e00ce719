/*
 * A table cell that shows one language name in a rounded box, highlighted when its model is the
 * chosen language. cell() reuses a dequeued cell with kIdentifier or makes one. The constructor
 * builds the box and label and sets their fixed look once through awakeFromNib. applyModel sets
 * the box color and the text from the model, and layoutSubviews insets the box and label to the
 * current row size.
 */
#include "translator/QVLanguagesTableViewCell.h"

#include "model/QVChatModel.h"
#include "services/QVColor.h"

#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

namespace {
// The box inside the 60-point row, and the name inside the box.
constexpr double kBoxX = 15;
constexpr double kBoxY = 6;
constexpr double kTextX = 15;
} // namespace

QVLanguagesTableViewCell::QVLanguagesTableViewCell(const QString& reuseIdentifier)
    : kit::TableViewCell(reuseIdentifier)
    , languageV(new kit::View(contentView()))
    , languageLabel(new kit::Label(languageV))
{
    languageLabel->setFont(kit::Font::systemFont(16));
    awakeFromNib();
}

QVLanguagesTableViewCell* QVLanguagesTableViewCell::cell(kit::TableView* table)
{
    // qobject_cast yields null when no cell was dequeued or it is of another class, and then a new
    // cell is made.
    if (auto* reused = qobject_cast<QVLanguagesTableViewCell*>(table->dequeueReusableCell(kIdentifier)))
        return reused;
    return new QVLanguagesTableViewCell(kIdentifier);
}

void QVLanguagesTableViewCell::awakeFromNib()
{
    languageLabel->setTextColor(initWithColor(QStringLiteral("#FDF7FF")));
    setBackgroundColor(darkBackgroundColor());
    contentView()->setBackgroundColor(darkBackgroundColor());
    languageV->setBackgroundColor(initWithColor(QStringLiteral("#263547")));
    languageV->setClipsToBounds(true);
    languageV->setCornerRadius(8);
}

void QVLanguagesTableViewCell::applyModel()
{
    // Without a model, a reused cell keeps the text and color of the row it showed last.
    if (!model || !languageV || !languageLabel)
        return;
    languageV->setBackgroundColor(initWithColor(model->isLanguage ? QStringLiteral("31C4B7") : QStringLiteral("#263547")));
    languageLabel->setText(model->language);
}

void QVLanguagesTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    if (!languageV || !languageLabel)
        return;
    const kit::Rect bounds = contentView()->bounds();
    // A 375 by 60 content view gives a 345 by 48 box at (15, 6). The label inside it is 315 wide
    // and as tall as the box.
    languageV->setFrame({kBoxX, kBoxY, bounds.width - 2 * kBoxX, bounds.height - 2 * kBoxY});
    languageLabel->setFrame({kTextX, 0, languageV->frame().width - 2 * kTextX, languageV->frame().height});
}
