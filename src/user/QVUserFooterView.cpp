/*
 * Builds a panel of four picture buttons and passes each tap to its delegate, if one is set. Each
 * button's picture name comes from the localized string of its key, and layoutSubviews tiles the
 * buttons two by two. Each tap handler goes through report, which asks footerDelegate for the
 * current delegate and calls footerButtonClick with the tapped button. The delegate is stored as a
 * QObject pointer and cast back to the interface on each use.
 */
#include "user/QVUserFooterView.h"

#include "services/QVColor.h"
#include "services/QVLocalization.h"

#include "kit/ui/Button.h"

QVUserFooterView::QVUserFooterView(const kit::Rect& frame)
    : kit::View(frame)
    , commentBtn(new kit::Button(this))
    , shareBtn(new kit::Button(this))
    , suggestBtn(new kit::Button(this))
    , aboutBtn(new kit::Button(this))
{
    // The buttons are children of the panel; each handler passes its own button on, which is how
    // the delegate tells them apart.
    commentBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { commentClick(b); });
    shareBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { shareClick(b); });
    suggestBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { suggestClick(b); });
    aboutBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { aboutClick(b); });
    awakeFromNib();
}

void QVUserFooterView::awakeFromNib()
{
    setBackgroundColor(initWithColor(QStringLiteral("#1D2636")));
    const std::pair<kit::Button*, const char*> pictures[] = {{commentBtn, "mineCommentImage"},
                                                             {shareBtn, "mineShareImage"},
                                                             {suggestBtn, "mineFeedbackImage"},
                                                             {aboutBtn, "mineAboutAPPImage"}};
    for (const auto& [button, key] : pictures)
        if (button)
            button->setBackgroundImage(kit::Image::named(localizedString(QLatin1String(key))));
}

void QVUserFooterView::layoutSubviews()
{
    // Two by two, as cards of equal size.
    const double gap = 15;
    // There are three 15-point gaps on each axis. A 345 by 200 panel gives 150 by 77.5 cards, and
    // i = 3 (about) lands at (180, 107.5).
    const double width = (frame().width - 3 * gap) / 2;
    const double height = (frame().height - 3 * gap) / 2;
    const kit::Button* order[] = {commentBtn, shareBtn, suggestBtn, aboutBtn};
    for (int i = 0; i < 4; ++i)
        if (auto* button = const_cast<kit::Button*>(order[i]))
            button->setFrame({gap + (i % 2) * (width + gap), gap + (i / 2) * (height + gap), width, height});
}

void QVUserFooterView::setFooterDelegate(QObject* delegate)
{
    // An object that does not implement QVUserFooterViewDelegate clears the delegate instead of
    // being kept.
    delegateObject = dynamic_cast<QVUserFooterViewDelegate*>(delegate) ? delegate : nullptr;
}

QVUserFooterViewDelegate* QVUserFooterView::footerDelegate() const
{
    // The QPointer turns null once the delegate is destroyed, so the cast returns null and report
    // skips the call.
    return dynamic_cast<QVUserFooterViewDelegate*>(delegateObject.data());
}

void QVUserFooterView::report(kit::Button* sender)
{
    if (QVUserFooterViewDelegate* delegate = footerDelegate())
        delegate->footerButtonClick(sender);
}

void QVUserFooterView::commentClick(kit::Button* sender) { report(sender); }
void QVUserFooterView::shareClick(kit::Button* sender) { report(sender); }
void QVUserFooterView::suggestClick(kit::Button* sender) { report(sender); }
void QVUserFooterView::aboutClick(kit::Button* sender) { report(sender); }
