/*
 * Builds the shared subviews of a bubble row once per cell and re-places them from a
 * QVBubbleFrameModel on each reuse. The subclasses supply the copy action and call dequeue and
 * applyBubbleFrame. The bubble, the notice and the copy icon are siblings in the content view,
 * each placed by the frame's own coordinates rather than nested inside one another.
 */
#include "chat/QVBubbleTableViewCell.h"

#include "chat/QVBubbleFrameModel.h"
#include "model/QVChatModel.h"
#include "services/QVColor.h"
#include "services/QVLocalization.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

QVBubbleTableViewCell::QVBubbleTableViewCell(const QString& reuseIdentifier)
    : kit::TableViewCell(reuseIdentifier)
    , emptyV(new kit::ImageView)
    , contentButton(new kit::Button)
    , stopLabel(new kit::Label)
    , copyButton(new kit::Button)
{
    contentButton->setAdjustsImageWhenHighlighted(false);
    contentButton->titleLabel()->setNumberOfLines(0);
    contentButton->setContentEdgeInsets({10, 10, 10, 10});
    contentButton->setTitleFont(kit::Font::systemFont(QVBubbleFrameModel::kTextSize));
    contentButton->setTitleColor(Qt::white);
    contentView()->addSubview(contentButton);

    stopLabel->setText(localizedString(QStringLiteral("chatStopedReply")));
    stopLabel->setFont(kit::Font::systemFont(13, kit::Font::Weight::Medium));
    stopLabel->setTextColor(initWithColor(QStringLiteral("#ABB3C1")));
    // Placed by the bubble's origin rather than inside it: a kit view clips its subviews, and the
    // notice is wider than the bubble of a short answer.
    contentView()->addSubview(stopLabel);

    // Only the size is set here; the origin comes from the frame model's copy point on each apply.
    copyButton->setFrame({copyButton->frame().x, copyButton->frame().y, 20, 20});
    copyButton->setImage(kit::Image::named(QStringLiteral("languagefuzhi")));
    copyButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { copyButtonClick(); });
    contentView()->addSubview(copyButton);

    // The bubble is a button, so its tap is its touch-up-inside.
    contentButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { contentButtonTap(); });

    contentView()->addSubview(emptyV);
}

kit::TableViewCell* QVBubbleTableViewCell::dequeueFrom(kit::TableView* table, const QString& identifier)
{
    // May hand back a pooled cell of another class or none at all; the template's cast turns
    // either case into a new cell.
    return table->dequeueReusableCell(identifier);
}

void QVBubbleTableViewCell::applyBubbleFrame(const QVBubbleFrameModel& frame)
{
    const QVChatModel& record = *frame.chatModel();
    // Answers (type 1) get the "you" background, every other kind gets "zuo".
    contentButton->setBackgroundImage(kit::Image::named(record.type == 1 ? QStringLiteral("you") : QStringLiteral("zuo")));
    emptyV->setFrame(frame.avatarRect());
    const kit::Rect bubble = frame.contentRect();
    const kit::Rect notice = frame.stopRect();
    // The notice's rect is relative to the bubble: a bubble at (10, 10) with a notice at (21, 58)
    // puts the label at (31, 68).
    stopLabel->setFrame({bubble.x + notice.x, bubble.y + notice.y, notice.width, notice.height});
    if (record.stop) {
        stopLabel->setViewHidden(false);
        // The 42-point bottom inset is the usual 10 plus the 32 the frame model added for the
        // notice, so the title stays above it.
        contentButton->setContentEdgeInsets({10, 10, 42, 10});
    } else {
        contentButton->setContentEdgeInsets({10, 10, 10, 10});
        stopLabel->setViewHidden(true);
    }
    const QString& text = frame.text();
    if (text.isEmpty()) {
        contentButton->setViewHidden(true);
        copyButton->setViewHidden(true);
    } else {
        copyButton->setViewHidden(false);
        contentButton->setViewHidden(false);
        contentButton->setTitle(text);
    }
    contentButton->setFrame(bubble);
    copyButton->setOrigin(frame.copyPoint());
    // Runs after the visibility settings above, so a failed result loses its copy icon even while
    // its text is shown.
    if (text == localizedString(QStringLiteral("createResultFailed")))
        copyButton->setViewHidden(true);
}

void QVBubbleTableViewCell::contentButtonTap()
{
    if (tapBlock)
        tapBlock();
}
