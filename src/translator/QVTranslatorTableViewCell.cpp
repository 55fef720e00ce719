#include "translator/QVTranslatorTableViewCell.h"

#include "model/QVChatModel.h"
#include "services/QVColor.h"
#include "services/QVLocalization.h"
#include "translator/QVLanguageFrameModel.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

QVTranslatorTableViewCell::QVTranslatorTableViewCell(const QString& reuseIdentifier)
    : kit::TableViewCell(reuseIdentifier)
{
    emptyV = new kit::ImageView;
    contentButton = new kit::Button;
    stopLabel = new kit::Label;
    copyButton = new kit::Button;
    voiceButton = new kit::Button;
    setUpCell();
}

QVTranslatorTableViewCell* QVTranslatorTableViewCell::cell(kit::TableView* table)
{
    auto* cell = qobject_cast<QVTranslatorTableViewCell*>(table->dequeueReusableCell(kIdentifier));
    if (!cell)
        cell = new QVTranslatorTableViewCell(kIdentifier);
    cell->setSelectionStyle(SelectionStyle::None);
    cell->setBackgroundColor(Qt::transparent);
    return cell;
}

void QVTranslatorTableViewCell::setUpCell()
{
    contentButton->setAdjustsImageWhenHighlighted(false);
    contentButton->titleLabel()->setNumberOfLines(0);
    contentButton->setTitleFont(kit::Font::systemFont(QVLanguageFrameModel::kTextSize));
    contentButton->setContentEdgeInsets({10, 10, 10, 10});
    contentButton->setTitleColor(Qt::white);
    contentView()->addSubview(contentButton);

    stopLabel->setText(localizedString(QStringLiteral("chatStopedReply")));
    stopLabel->setFont(kit::Font::systemFont(13, kit::Font::Weight::Medium));
    stopLabel->setTextColor(initWithColor(QStringLiteral("#ABB3C1")));
    // Placed by the bubble's origin rather than inside it: a kit view clips its subviews, and the
    // notice is wider than the bubble of a short answer.
    contentView()->addSubview(stopLabel);

    // The bubble is a button, so its tap is its touch-up-inside.
    contentButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { contentButtonTapWithSender(); });

    contentView()->addSubview(emptyV);

    copyButton->setFrame({copyButton->frame().x, copyButton->frame().y, 20, 20});
    copyButton->setImage(kit::Image::named(QStringLiteral("languagefuzhi")));
    copyButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { copyButtonClick(); });
    contentView()->addSubview(copyButton);

    voiceButton->setFrame({voiceButton->frame().x, voiceButton->frame().y, 30, 30});
    voiceButton->setImage(kit::Image::named(QStringLiteral("languagebofang")));
    voiceButton->imageView()->setAnimationImages({kit::Image::named(QStringLiteral("bofang1")),
                                                  kit::Image::named(QStringLiteral("bofang2")),
                                                  kit::Image::named(QStringLiteral("bofang3"))});
    voiceButton->imageView()->setAnimationDuration(kVoiceCycle);
    voiceButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { voiceButtonClickWithSender(b); });
    contentView()->addSubview(voiceButton);
}

void QVTranslatorTableViewCell::applyChatFrameModel()
{
    if (!chatFrameModel || !chatFrameModel->chatModel())
        return;
    const QVChatModel& record = *chatFrameModel->chatModel();
    voiceButton->setViewHidden(record.type != 1);
    contentButton->setBackgroundImage(kit::Image::named(record.type == 1 ? QStringLiteral("you") : QStringLiteral("zuo")));
    emptyV->setFrame(chatFrameModel->avatarRect());
    const kit::Rect bubble = chatFrameModel->contentRect();
    const kit::Rect notice = chatFrameModel->stopRect();
    stopLabel->setFrame({bubble.x + notice.x, bubble.y + notice.y, notice.width, notice.height});
    if (record.stop) {
        stopLabel->setViewHidden(false);
        contentButton->setContentEdgeInsets({10, 10, 42, 10});
    } else {
        contentButton->setContentEdgeInsets({10, 10, 10, 10});
        stopLabel->setViewHidden(true);
    }
    if (record.content.isEmpty()) {
        contentButton->setViewHidden(true);
        copyButton->setViewHidden(true);
        voiceButton->setViewHidden(true);
    } else {
        copyButton->setViewHidden(false);
        contentButton->setViewHidden(false);
        contentButton->setTitle(record.content);
    }
    contentButton->setFrame(chatFrameModel->contentRect());
    copyButton->setOrigin(chatFrameModel->copyPoint());
    voiceButton->setOrigin(chatFrameModel->voicePoint());
    if (record.content == localizedString(QStringLiteral("createResultFailed"))) {
        copyButton->setViewHidden(true);
        voiceButton->setViewHidden(true);
    }
}

void QVTranslatorTableViewCell::copyButtonClick()
{
    if (copyBlock)
        copyBlock();
}

void QVTranslatorTableViewCell::voiceButtonClickWithSender(kit::Button* sender)
{
    if (voiceBlock)
        voiceBlock(sender);
}

void QVTranslatorTableViewCell::contentButtonTapWithSender()
{
    if (tapBlock)
        tapBlock();
}
