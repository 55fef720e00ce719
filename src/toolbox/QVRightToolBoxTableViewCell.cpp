/*
 * Draws an entry cell of the toolbox's right column: a rounded, bordered card holding the title, a
 * two-line tip text and a start button. The card and its children are placed by hand in
 * layoutSubviews. applyModel only sets the two texts, so the owner assigns model and calls
 * applyModel after dequeuing a cell.
 */
#include "toolbox/QVRightToolBoxTableViewCell.h"

#include "services/QVColor.h"
#include "widgets/QVStartButton.h"
#include "toolbox/QVToolBoxModel.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

namespace {
const QString kIdentifier = QStringLiteral("QVRightToolBoxTableViewCell");
} // namespace

QVRightToolBoxTableViewCell::QVRightToolBoxTableViewCell(const QString& reuseIdentifier)
    : kit::TableViewCell(reuseIdentifier)
    , rightV(new kit::View(contentView()))
    , rightDesLabel(new kit::Label(rightV))
    , rightLabel(new kit::Label(rightV))
    , startBtn(new kit::Button(rightV))
{
    setBackgroundColor(Qt::transparent);
    contentView()->setBackgroundColor(Qt::transparent);
    setSelectionStyle(SelectionStyle::None);

    rightLabel->setTextColor(initWithColor(QStringLiteral("#F7F9FF")));
    rightLabel->setFont(kit::Font::systemFont(15, kit::Font::Weight::Semibold));
    rightDesLabel->setTextColor(initWithColor(QStringLiteral("#ABB3C1")));
    rightDesLabel->setFont(kit::Font::systemFont(11));
    rightDesLabel->setNumberOfLines(2);

    rightV->setBackgroundColor(initWithColor(QStringLiteral("151A1A")));
    rightV->setClipsToBounds(true);
    rightV->setCornerRadius(8);
    rightV->setBorder(1, initWithColor(QStringLiteral("3D5E5E")));

    // The button's look comes from the shared setUpStartButton, so this cell only places the
    // button.
    setUpStartButton(startBtn);
}

QVRightToolBoxTableViewCell* QVRightToolBoxTableViewCell::cell(kit::TableView* table)
{
    if (auto* reused = qobject_cast<QVRightToolBoxTableViewCell*>(table->dequeueReusableCell(kIdentifier)))
        return reused;
    return new QVRightToolBoxTableViewCell(kIdentifier);
}

void QVRightToolBoxTableViewCell::applyModel()
{
    if (!model || !rightLabel || !rightDesLabel)
        return;
    rightLabel->setText(model->title);
    rightDesLabel->setText(model->tips);
}

void QVRightToolBoxTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    if (!rightV || !rightLabel || !rightDesLabel || !startBtn)
        return;
    // A card 69 points high inside the 81-point row, the start button at its right.
    const double width = contentView()->bounds().width;
    rightV->setFrame({0, 6, width, 69});
    constexpr double kButtonWidth = 52;
    // The text gets what remains after a 12-point left inset, a 10-point gap, the button and a
    // 10-point right margin. A 320-wide row gives 320 - 12 - 10 - 52 - 10 = 236.
    const double textWidth = width - 12 - 10 - kButtonWidth - 10;
    rightLabel->setFrame({12, 8, textWidth, 22});
    rightDesLabel->setFrame({12, 31, textWidth, 32});
    // The button is centred vertically in the 69-point card: (69 - 24) / 2 = 22.5.
    startBtn->setFrame({width - 10 - kButtonWidth, (69 - 24) / 2.0, kButtonWidth, 24});
}
