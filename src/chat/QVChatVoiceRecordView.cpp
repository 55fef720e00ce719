/*
 * Lays out the hold-to-talk overlay and keeps its text bubble sized to the recognised text. The
 * constructor stacks the views upward from the bottom picture: buttons, edit hint, bubble, then
 * the small animation. resetLayout and the fit methods recompute that same chain of tops, so each
 * view's place depends on the view below it. Cancel and send both go through endReview, which
 * stops the animations, hides and disables the interactive parts, takes the overlay off its
 * superview and restores the first layout before the host's block runs.
 */
#include "chat/QVChatVoiceRecordView.h"

#include "chat/QVChatVoiceRecordBtn.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextView.h"

namespace {

constexpr double kBubbleWidth = 320;
constexpr double kBubbleHeight = 95;
constexpr double kAnimationSeconds = 0.8;

// Collects animate1 to animate5 in that order; if none of them load, the returned vector is empty.
std::vector<kit::Image> listeningFrames()
{
    std::vector<kit::Image> frames;
    for (int i = 1; i <= 5; ++i) {
        // A missing frame is left out of the animation.
        const kit::Image frame = kit::Image::named(QStringLiteral("animate%1").arg(i));
        if (!frame.isNull())
            frames.push_back(frame);
    }
    return frames;
}

// Moves a view vertically and keeps its x and size.
void setTop(kit::View* view, double top)
{
    const kit::Rect f = view->frame();
    view->setFrame({f.x, top, f.width, f.height});
}

// Changes only the height, so the top stays put and the view grows or shrinks at its bottom.
void setHeight(kit::View* view, double height)
{
    const kit::Rect f = view->frame();
    view->setFrame({f.x, f.y, f.width, height});
}

} // namespace

QVChatVoiceRecordView::QVChatVoiceRecordView(const kit::Rect& frame, kit::View* parent)
    : kit::View(frame, parent),
      chatVoiceView(new kit::ImageView),
      chatCancel(new QVChatVoiceRecordBtn),
      chatSend(new QVChatVoiceRecordBtn),
      chatShowImageV(new kit::ImageView),
      chatAnimateImageV1(new kit::ImageView),
      chatAnimateImageV2(new kit::ImageView),
      chatTextButton(new kit::Button),
      chatTextV(new kit::TextView)
{
    const double W = kScreenWidth();
    const double H = kScreenHeight();
    setBackgroundColor(QColor(0, 0, 0, int(0.6 * 255)));

    // The bottom picture keeps a 375:124 ratio to the screen width: 124 high on a 375-wide screen,
    // about 137 on a 414-wide one.
    const double bottomHeight = W / 375 * 124;
    chatVoiceView->setFrame({0, H - bottomHeight, W, bottomHeight});
    chatVoiceView->setContentMode(kit::ImageView::ContentMode::ScaleAspectFill);
    chatVoiceView->setImage(kit::Image::named(QStringLiteral("chatx")));
    addSubview(chatVoiceView);

    // The buttons are 76 high (52 picture, 6 gap, 18 caption), and their bottoms end 52 points
    // above the bottom picture.
    const double buttonsTop = chatVoiceView->frame().y - 52 - 76;
    chatCancel->setFrame({45, buttonsTop, 52, 76});
    chatCancel->imageV()->setImage(kit::Image::named(QStringLiteral("chatquxiao")));
    chatCancel->textLabel()->setText(localizedString(QStringLiteral("chatTextCancel")));
    chatCancel->textLabel()->setTextAlignment(Qt::AlignHCenter);
    chatCancel->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { chatCancelClick(); });
    // Both buttons take no touches until something enables them, and endReview turns them off
    // again.
    chatCancel->setUserInteractionEnabled(false);
    addSubview(chatCancel);

    chatSend->setFrame({W - 45 - 52, buttonsTop, 52, 76});
    chatSend->imageV()->setImage(kit::Image::named(QStringLiteral("chatfasong")));
    chatSend->textLabel()->setText(localizedString(QStringLiteral("chatTextSend")));
    chatSend->textLabel()->setTextAlignment(Qt::AlignHCenter);
    chatSend->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { chatSendClick(); });
    chatSend->setUserInteractionEnabled(false);
    addSubview(chatSend);

    // The hint picture's name is itself a localized string; sizeToFit gives the view the picture's
    // own size, which the next lines reuse.
    chatShowImageV->setImage(kit::Image::named(localizedString(QStringLiteral("chatEditTextImage"))));
    chatShowImageV->sizeToFit();
    const kit::Size hint = chatShowImageV->frame().size();
    // Right-aligned 19 points from the edge, with its bottom 4 points above the send button.
    chatShowImageV->setFrame({W - 19 - hint.width, chatSend->frame().y - 4 - hint.height, hint.width, hint.height});
    chatShowImageV->setViewHidden(true);
    addSubview(chatShowImageV);

    const std::vector<kit::Image> frames = listeningFrames();
    // The frame's x of 0 is only temporary: setCenter then centres the view horizontally and keeps
    // its y, 49 points above the cancel button.
    chatAnimateImageV1->setFrame({0, chatCancel->frame().y - 49 - 81, 124, 81});
    chatAnimateImageV1->setCenter({W * 0.5, chatAnimateImageV1->center().y});
    // The first frame shows as a still picture until animating starts.
    chatAnimateImageV1->setImage(kit::Image::named(QStringLiteral("animate1")));
    chatAnimateImageV1->setAnimationImages(frames);
    chatAnimateImageV1->setAnimationDuration(kAnimationSeconds);
    addSubview(chatAnimateImageV1);

    // The bubble is 320 by 95, with its bottom 12 points above the edit hint, and is centred
    // horizontally like the listening animation.
    chatTextButton->setFrame({0, chatShowImageV->frame().y - 12 - kBubbleHeight, kBubbleWidth, kBubbleHeight});
    chatTextButton->setCenter({W * 0.5, chatTextButton->center().y});
    chatTextButton->setBackgroundImage(kit::Image::named(QStringLiteral("chatzk")));
    chatTextButton->setAdjustsImageWhenHighlighted(false);
    chatTextButton->setViewHidden(true);
    addSubview(chatTextButton);

    // The text is inset 20 points at each side and 16 at the top and bottom; those two 16s are the
    // 32 used in every later height calculation.
    chatTextV->setFrame({20, 16, kBubbleWidth - 40, kBubbleHeight - 32});
    chatTextV->setFont(kit::Font::systemFont(14));
    chatTextV->setTextColor(initWithColor(QStringLiteral("#FDF7FF")));
    chatTextV->setUserInteractionEnabled(false);
    chatTextV->setBackgroundColor(Qt::transparent);
    chatTextButton->addSubview(chatTextV);

    // The small animation sits at the bubble's left edge, 4 points above it; every relayout
    // repeats this offset.
    chatAnimateImageV2->setFrame({chatTextButton->frame().x, chatTextButton->frame().y - 4 - 29, 44, 29});
    chatAnimateImageV2->setImage(kit::Image::named(QStringLiteral("animate1")));
    chatAnimateImageV2->setAnimationImages(frames);
    chatAnimateImageV2->setAnimationDuration(kAnimationSeconds);
    chatAnimateImageV2->setViewHidden(true);
    addSubview(chatAnimateImageV2);
}

void QVChatVoiceRecordView::chatCancelClick()
{
    // Cancel drops the recognised text before the host's block runs.
    endReview(true);
    if (chatCancelBlock)
        chatCancelBlock();
}

void QVChatVoiceRecordView::chatSendClick()
{
    // The text stays, so that the send block can read it.
    endReview(false);
    if (chatSendBlock)
        chatSendBlock();
}

// emptyText decides only whether the text is cleared; every other step is shared by cancel and
// send.
void QVChatVoiceRecordView::endReview(bool emptyText)
{
    chatAnimateImageV1->stopAnimating();
    chatAnimateImageV2->stopAnimating();
    chatCancel->setUserInteractionEnabled(false);
    chatSend->setUserInteractionEnabled(false);
    chatAnimateImageV1->setViewHidden(false);
    chatTextButton->setViewHidden(true);
    chatShowImageV->setViewHidden(true);
    chatTextV->setUserInteractionEnabled(false);
    if (emptyText)
        chatTextV->setText(QString());
    chatAnimateImageV2->setViewHidden(true);
    // The overlay takes itself out of the view tree, so it has to be added again before it can be
    // shown for the next recording.
    removeFromSuperview();
    // The layout is reset after removal, so the overlay is in its first arrangement when it is
    // next shown.
    resetLayout();
}

void QVChatVoiceRecordView::resetLayout()
{
    // The keyboard goes first. The tops are then rebuilt from the bottom picture in the
    // constructor's order, which undoes any shift made while typing.
    chatTextV->resignFirstResponder();
    const double buttonsTop = chatVoiceView->frame().y - 52 - 76;
    setTop(chatCancel, buttonsTop);
    setTop(chatSend, buttonsTop);
    setTop(chatShowImageV, chatSend->frame().y - 4 - chatShowImageV->frame().height);
    // The height is reset before the top is set, because the top is computed from the fixed
    // 95-point height.
    setHeight(chatTextButton, kBubbleHeight);
    setTop(chatTextButton, chatShowImageV->frame().y - 12 - kBubbleHeight);
    setHeight(chatTextV, chatTextButton->frame().height - 32);
    setTop(chatAnimateImageV2, chatTextButton->frame().y - 4 - 29);
}

double QVChatVoiceRecordView::bubbleCap() const
{
    // The tallest bubble runs from 12 points above the hint up to 40 points below the top bar
    // (status bar plus 44). For example, with the hint at y 500 and a 44-point status bar: 500 -
    // 12 - 88 - 40 = 360.
    return chatShowImageV->frame().y - 12 - (statusBarHeight() + 44) - 40;
}

double QVChatVoiceRecordView::textHeightNeeded() const
{
    // Returns 0 for an empty text, which fitBubbleAfterEdit uses as its empty case. Otherwise the
    // text is measured at the text view's width with no height limit.
    if (chatTextV->text().isEmpty())
        return 0;
    return chatTextV->sizeThatFits({chatTextV->frame().width, kit::Font::kUnlimited}).height;
}

// Keeps the bubble's bottom 12 points above the hint by moving its top up as it grows. The text
// view inside stays 32 points shorter than the bubble.
void QVChatVoiceRecordView::applyBubbleHeight(double height)
{
    const double s = chatShowImageV->frame().y;
    setHeight(chatTextV, height - 32);
    setHeight(chatTextButton, height);
    setTop(chatTextButton, s - 12 - height);
    setTop(chatAnimateImageV2, chatTextButton->frame().y - 4 - 29);
}

void QVChatVoiceRecordView::fitBubbleDirect()
{
    // For example, with a cap of 360: a text needing 100 gives 132, and a text needing 400 would
    // give 432, which is clamped to 360. An empty text gives 32.
    applyBubbleHeight(std::min(textHeightNeeded() + 32, bubbleCap()));
}

void QVChatVoiceRecordView::fitBubbleGrowing()
{
    // Below the cap the bubble resizes. At or above the cap it keeps its height and scrolls the
    // last character into view instead.
    if (chatTextButton->frame().height < bubbleCap()) {
        fitBubbleDirect();
        return;
    }
    const QString text = chatTextV->text();
    if (!text.isEmpty())
        chatTextV->scrollRangeToVisible({text.size() - 1, 1});
}

void QVChatVoiceRecordView::fitBubbleAfterEdit()
{
    // Unlike fitBubbleDirect, which would give an empty text a 32-point bubble, an empty text here
    // brings back the first 95-point bubble.
    if (textHeightNeeded() > 0) {
        fitBubbleDirect();
        return;
    }
    setHeight(chatTextButton, kBubbleHeight);
    setHeight(chatTextV, kBubbleHeight - 32);
    setTop(chatTextButton, chatShowImageV->frame().y - 12 - kBubbleHeight);
    setTop(chatAnimateImageV2, chatTextButton->frame().y - 4 - 29);
}
