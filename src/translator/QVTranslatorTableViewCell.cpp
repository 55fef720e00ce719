/*
 * Builds the translator row on the shared bubble cell and adds a read-aloud button whose picture
 * cycles through three frames. Copy and read-aloud presses are forwarded to blocks that the
 * table's owner sets for each row. applyChatFrameModel must run after chatFrameModel is assigned;
 * it lays out the bubble, then shows or hides and places the button.
 */
#include "translator/QVTranslatorTableViewCell.h"

#include "model/QVChatModel.h"
#include "services/QVLocalization.h"
#include "translator/QVLanguageFrameModel.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"

// The button is made in the initializer, so setUpCell can configure it.
QVTranslatorTableViewCell::QVTranslatorTableViewCell(const QString& reuseIdentifier)
    : QVBubbleTableViewCell(reuseIdentifier)
    , voiceButton(new kit::Button)
{
    setUpCell();
}

QVTranslatorTableViewCell* QVTranslatorTableViewCell::cell(kit::TableView* table)
{
    return dequeue<QVTranslatorTableViewCell>(table, kIdentifier);
}

void QVTranslatorTableViewCell::setUpCell()
{
    // Only the size is set here: 30 by 30, at whatever origin the button had. applyChatFrameModel
    // moves it to the frame model's voicePoint.
    voiceButton->setFrame({voiceButton->frame().x, voiceButton->frame().y, 30, 30});
    voiceButton->setImage(kit::Image::named(QStringLiteral("languagebofang")));
    voiceButton->imageView()->setAnimationImages({kit::Image::named(QStringLiteral("bofang1")),
                                                  kit::Image::named(QStringLiteral("bofang2")),
                                                  kit::Image::named(QStringLiteral("bofang3"))});
    // One pass through the three frames takes kVoiceCycle, 0.8 seconds, repeated until
    // stopAnimating.
    voiceButton->imageView()->setAnimationDuration(kVoiceCycle);
    // The press goes through voiceButtonClickWithSender, so the button reaches voiceBlock as the
    // sender.
    voiceButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { voiceButtonClickWithSender(b); });
    contentView()->addSubview(voiceButton);
}

void QVTranslatorTableViewCell::applyChatFrameModel()
{
    // Without a frame model or its record, the cell keeps whatever it last showed.
    if (!chatFrameModel || !chatFrameModel->chatModel())
        return;
    applyBubbleFrame(*chatFrameModel);
    // Read aloud: answers only, and never an empty text or the failure text.
    const QString& text = chatFrameModel->text();
    // Type 1 is an answer record, so a question (type 0) always hides the button, and so does an
    // answer that is empty or that equals the localized failure text.
    voiceButton->setViewHidden(chatFrameModel->chatModel()->type != 1 || text.isEmpty()
                               || text == localizedString(QStringLiteral("createResultFailed")));
    voiceButton->setOrigin(chatFrameModel->voicePoint());
}

void QVTranslatorTableViewCell::copyButtonClick()
{
    // With no block set, a copy press does nothing.
    if (copyBlock)
        copyBlock();
}

void QVTranslatorTableViewCell::voiceButtonClickWithSender(kit::Button* sender)
{
    if (voiceBlock)
        voiceBlock(sender);
}
