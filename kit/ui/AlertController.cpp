/*
 * Shows a centred alert box with a title, a message and action buttons over a dimmed backdrop that
 * swallows every touch. addAction collects the actions, keeping at most one cancel. buildContent
 * runs once, from viewWillAppear: it sizes the texts to their content and places the buttons in
 * displayOrder, either stacked or two in a row. presentFrom attaches the alert to the host window
 * unless another alert there is not yet dismissing, moves focus to the backdrop and scales the box
 * in. actionTapped dismisses the alert once and runs the action's handler after the alert has
 * gone.
 */
#include "kit/ui/AlertController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/core/Log.h"
#include "kit/core/ScreenProfile.h"

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>

namespace kit {

namespace {
constexpr double kTextInset = 16;
constexpr double kTextTop = 20;
constexpr double kTextBottom = 20;
constexpr double kMessageGap = 4;
constexpr double kActionHeight = 44;
constexpr double kActionTitleInset = 8;
constexpr double kActionFontSize = 17;
constexpr double kHairline = 1;
constexpr double kAppearScale = 1.2;
const QColor kDimming(0, 0, 0, 102);
const QColor kBoxColor(242, 242, 242);
const QColor kSeparatorColor(60, 60, 67, 60);
const QColor kHighlightColor(0, 0, 0, 25);
const QColor kActionColor(0x00, 0x7A, 0xFF);
const QColor kDestructiveColor(0xFF, 0x3B, 0x30);

// The dimmed backdrop: keeps every touch from the views under it and keeps the box centred.
class AlertBackdrop final : public View {
public:
    using View::View;
    View* content = nullptr;

protected:
    // Centres the box: a 270-wide box on a 400-wide backdrop gets x = 65. This runs again whenever
    // the backdrop is resized.
    void layoutSubviews() override
    {
        if (!content)
            return;
        const Rect f = content->frame();
        content->setFrame({(frame().width - f.width) / 2, (frame().height - f.height) / 2, f.width, f.height});
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // Taps outside the box are swallowed and never dismiss the alert; only an action does.
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

Image solidImage(const QColor& color)
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(color);
    return Image::fromQImage(pixel);
}

View* separator(const Rect& frame, View* parent)
{
    auto* line = new View(frame, parent);
    line->setBackgroundColor(kSeparatorColor);
    return line;
}
} // namespace

AlertController::AlertController(const QString& title, const QString& message, Style preferredStyle)
    : messageText(message)
    , style(preferredStyle)
{
    setTitle(title);
}

void AlertController::addAction(const AlertAction& action)
{
    const auto isCancel = [](const AlertAction& a) { return a.style == AlertAction::Style::Cancel; };
    // displayOrder relies on there being at most one cancel action.
    if (isCancel(action) && std::ranges::any_of(actionList, isCancel)) {
        qCWarning(lcKit) << "an alert takes one cancel action; the second is ignored";
        return;
    }
    actionList.push_back(action);
}

void AlertController::loadView()
{
    const auto& screen = ScreenProfile::current();
    auto* backdrop = new AlertBackdrop(Rect{0, 0, screen.width, screen.height});
    backdrop->setBackgroundColor(kDimming);
    backdrop->setFocusPolicy(Qt::StrongFocus);
    setView(backdrop);
}

void AlertController::viewWillAppear(bool)
{
    buildContent();
}

// Other actions keep the order they were added in. The cancel action goes first (left) when two
// share a row and last when stacked: [Delete, Cancel, OK] stacked gives 0, 2, 1, and [OK, Cancel]
// side by side gives 1, 0.
std::vector<std::size_t> AlertController::displayOrder(bool sideBySide) const
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < actionList.size(); ++i)
        if (actionList[i].style != AlertAction::Style::Cancel)
            order.push_back(i);
    const auto cancel = std::ranges::find_if(actionList, [](const AlertAction& a) { return a.style == AlertAction::Style::Cancel; });
    if (cancel != actionList.end()) {
        const auto at = std::size_t(cancel - actionList.begin());
        if (sideBySide)
            order.insert(order.begin(), at);
        else
            order.push_back(at);
    }
    return order;
}

void AlertController::buildContent()
{
    // viewWillAppear may run on each appearance; the guard builds the box only once.
    if (built)
        return;
    built = true;
    auto* backdrop = static_cast<AlertBackdrop*>(view());
    box = new View(backdrop);
    backdrop->content = box;
    box->setBackgroundColor(kBoxColor);
    box->setCornerRadius(14);
    box->setClipsToBounds(true);

    const double textWidth = kWidth - 2 * kTextInset;
    double y = 0;
    const auto addText = [&](const QString& text, const Font& font) {
        auto* label = new Label(box);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setTextAlignment(Qt::AlignHCenter);
        label->setText(text);
        // Rounded up so the last line of text is not clipped.
        const double h = std::ceil(label->sizeThatFits({textWidth, Font::kUnlimited}).height);
        label->setFrame({kTextInset, y, textWidth, h});
        y += h;
    };
    // The top and bottom padding appear only with text. A title alone gives 20 + its height + 20,
    // and an alert with only actions starts its first hairline at 0.
    if (!title().isEmpty() || !messageText.isEmpty())
        y = kTextTop;
    if (!title().isEmpty())
        addText(title(), Font::systemFont(17, Font::Weight::Semibold));
    if (!messageText.isEmpty()) {
        if (!title().isEmpty())
            y += kMessageGap;
        addText(messageText, Font::systemFont(13));
    }
    if (y > 0)
        y += kTextBottom;

    // Two actions share a row when both titles fit in half the box.
    const auto fitsHalf = [](const AlertAction& a) {
        const Font font = Font::systemFont(kActionFontSize, Font::Weight::Semibold);
        // Titles are measured in the semibold face even where they will be drawn regular, so a
        // title that passes fits either way.
        return font.boundingRect(a.title, {Font::kUnlimited, Font::kUnlimited}).width <= kWidth / 2 - 2 * kActionTitleInset;
    };
    const bool sideBySide = actionList.size() == 2 && std::ranges::all_of(actionList, fitsHalf);
    const auto order = displayOrder(sideBySide);
    for (std::size_t slot = 0; slot < order.size(); ++slot) {
        const std::size_t index = order[slot];
        const AlertAction& action = actionList[index];
        Rect frame{0, y + kHairline, kWidth, kActionHeight};
        if (sideBySide) {
            frame.width = kWidth / 2;
            // Both buttons share one row, so y advances only after the loop. The first button
            // draws the full-width hairline above the row; the second draws a vertical hairline
            // centred on the middle.
            frame.x = slot == 0 ? 0 : kWidth / 2;
            if (slot == 0)
                separator({0, y, kWidth, kHairline}, box);
            else
                separator({kWidth / 2 - kHairline / 2, y + kHairline, kHairline, kActionHeight}, box);
        } else {
            separator({0, y, kWidth, kHairline}, box);
            y += kHairline + kActionHeight;
        }
        auto* button = new Button(frame, box);
        button->setTitle(action.title);
        const bool cancel = action.style == AlertAction::Style::Cancel;
        button->setTitleFont(Font::systemFont(kActionFontSize, cancel ? Font::Weight::Semibold : Font::Weight::Regular));
        button->setTitleColor(action.style == AlertAction::Style::Destructive ? kDestructiveColor : kActionColor);
        button->setContentEdgeInsets({0, kActionTitleInset, 0, kActionTitleInset});
        button->setBackgroundImage(solidImage(kHighlightColor), Button::Highlighted);
        // index is the action's place in actionList, not its slot on screen.
        button->addTarget(this, Button::TouchUpInside, [this, index](Button*) { actionTapped(index); });
    }
    if (sideBySide)
        y += kHairline + kActionHeight;
    box->setFrame({0, 0, kWidth, y});
    backdrop->setNeedsLayout();
}

void AlertController::presentFrom(View* over, bool animated, std::function<void()> completion)
{
    View* host = over ? qobject_cast<View*>(over->window()) : nullptr;
    if (!host)
        host = over;
    const auto others = host ? host->findChildren<AlertController*>(Qt::FindDirectChildrenOnly) : QList<AlertController*>{};
    const bool busy = std::ranges::any_of(others, [this](const AlertController* a) { return a != this && !a->dismissing; });
    // An alert already shown is left alone and not deleted. Otherwise, with no host or another
    // live alert, it deletes itself and the completion never runs.
    if (isViewLoaded() && view()->superview())
        return; // already on screen
    if (!host || busy) {
        qCDebug(lcKit) << "an alert could not be presented (no view, or another alert is showing); dropped";
        deleteLater();
        return;
    }
    setParent(host);
    // Focus is remembered only when it is inside the host, to be given back on dismissal.
    if (QWidget* focused = QApplication::focusWidget(); focused && host->isAncestorOf(focused))
        focusBefore = focused;
    View* root = view();
    root->setFrame(host->bounds());
    host->addSubview(root);
    root->setFocus(Qt::OtherFocusReason);
    beginAppearanceTransition(true, animated);
    // Centres the box before the scale and fade begin.
    root->layoutIfNeeded();
    if (animated) {
        root->setAlpha(0);
        box->setTransform(kAppearScale, kAppearScale);
    }
    QPointer<AlertController> self(this);
    View::animate(animated ? kPresentSeconds : 0, [root, this] {
        root->setAlpha(1);
        box->setTransform(1, 1);
    }, [self, completion](bool) {
        if (self)
            self->endAppearanceTransition();
        if (completion)
            completion();
    });
}

void AlertController::actionTapped(std::size_t index)
{
    if (dismissing || index >= actionList.size())
        return;
    // Later taps are ignored, and from here presentFrom no longer counts this alert as busy, so
    // the handler may present another.
    dismissing = true;
    // A copy, so runHandler still holds the action after the controller has been deleted.
    const AlertAction action = actionList[index];
    const auto runHandler = [action] {
        if (action.handler)
            action.handler(action);
    };
    // An alert presented as a view controller leaves through that presentation, which runs the
    // handler when it ends.
    if (presentingViewController()) {
        dismissViewControllerAnimated(true, runHandler);
        return;
    }
    beginAppearanceTransition(false, true);
    View* root = view();
    QPointer<AlertController> self(this);
    View::animate(kDismissSeconds, [root] { root->setAlpha(0); }, [self, runHandler](bool) {
        if (!self)
            return; // the window went away with it
        self->view()->removeFromSuperview();
        if (self->focusBefore)
            self->focusBefore->setFocus(Qt::OtherFocusReason);
        self->endAppearanceTransition();
        self->deleteLater();
        // The handler runs last, after the alert has been removed and focus given back.
        runHandler();
    });
}

} // namespace kit
