/*
 * Builds a bar with a centred title label and two edge buttons, and fills them from the navigation
 * item it is shown. Every setter and the item's changed signal go through refresh, which works out
 * the background and title look (a standard appearance overriding the bar's own settings), fills
 * both buttons, then lays them out. The left button triggers the item's left bar button item or
 * else the back action. A bar button item's custom view is parented to the bar only while it is
 * shown, and is detached again when it is replaced or when the bar is destroyed.
 */
#include "kit/ui/NavigationBar.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationItem.h"

#include <algorithm>

namespace kit {

namespace {
// Inset of each button, and of each custom view, from its side of the bar.
constexpr double kButtonMargin = 8;
// Buttons with a short title or none still get at least this width to tap.
constexpr double kMinButtonWidth = 44;
const QColor kDefaultBarColor(0xF8, 0xF8, 0xF8);
} // namespace

NavigationBar::NavigationBar(View* parent)
    : View(parent)
{
    title = new Label(this);
    title->setTextAlignment(Qt::AlignHCenter);
    left = new Button(this);
    right = new Button(this);
    for (Button* button : {left, right}) {
        button->setAdjustsImageWhenHighlighted(false);
        button->setViewHidden(true);
    }
    // The item's own left bar button item takes the tap before the back action set by showItem.
    left->addAction(Button::TouchUpInside, [this](Button*) {
        if (item && item->leftBarButtonItem())
            item->leftBarButtonItem()->trigger();
        else if (backAction)
            backAction();
    });
    right->addAction(Button::TouchUpInside, [this](Button*) {
        if (item && item->rightBarButtonItem())
            item->rightBarButtonItem()->trigger();
    });
    // With no item yet, this sets the default colours and leaves both buttons hidden.
    refresh();
}

NavigationBar::~NavigationBar()
{
    // Custom views go back to their screens rather than down with the bar.
    showCustomView(leftCustom, nullptr);
    showCustomView(rightCustom, nullptr);
}

void NavigationBar::showCustomView(QPointer<View>& shown, View* wanted)
{
    // The old view is detached only if it is still this bar's child; one its screen has already
    // moved elsewhere, or one that was destroyed (the QPointer reads null), is left alone.
    if (shown && shown != wanted && shown->superview() == this)
        shown->removeFromSuperview();
    shown = wanted;
    // Repeated refreshes with the same custom view do not add it again.
    if (wanted && wanted->superview() != this)
        addSubview(wanted);
}

void NavigationBar::setTranslucent(bool value)
{
    // No signal for an unchanged value; the navigation controller re-places its top screen on this
    // signal.
    if (value == translucent)
        return;
    translucent = value;
    emit translucentChanged();
}

void NavigationBar::setBarTintColor(const QColor& color)
{
    barTint = color;
    refresh();
}

void NavigationBar::setTintColor(const QColor& color)
{
    tint = color;
    refresh();
}

void NavigationBar::setTitleTextAttributes(const TitleTextAttributes& value)
{
    attributes = value;
    refresh();
}

void NavigationBar::setStandardAppearance(const NavigationBarAppearance& appearance)
{
    standard = appearance;
    refresh();
}

void NavigationBar::setStatusBarHeight(double height)
{
    statusHeight = height;
    // The status strip only shifts frames, so a layout is enough and no refresh is needed.
    layoutSubviews();
}

void NavigationBar::showItem(NavigationItem* shown, const std::function<void()>& back)
{
    // Drops the previous item's connection so that its later changes no longer refresh this bar.
    disconnect(itemChanged);
    item = shown;
    backAction = back;
    if (item)
        itemChanged = connect(item, &NavigationItem::changed, this, [this] { refresh(); });
    refresh();
}

void NavigationBar::fill(Button* button, bool isLeft)
{
    std::shared_ptr<BarButtonItem> barItem = item ? (isLeft ? item->leftBarButtonItem() : item->rightBarButtonItem()) : nullptr;
    // Cleared first so that a button reused for another item keeps no earlier title or picture.
    button->setTitle({});
    button->setImage({});
    View* custom = barItem ? barItem->customView() : nullptr;
    // Called even with no custom view, so one shown for a previous item is given back.
    showCustomView(isLeft ? leftCustom : rightCustom, custom);
    if (custom) {
        button->setViewHidden(true);
    } else if (barItem) {
        // An invalid item tint falls back to the bar's tint.
        const QColor color = barItem->tintColor().isValid() ? barItem->tintColor() : tint;
        button->setImage(renderBarImage(barItem->image(), barItem->renderingMode(), color));
        button->setTitle(barItem->title());
        button->setTitleColor(color);
        button->setViewHidden(false);
    } else if (isLeft && backAction && !(item && item->hidesBackButton())) {
        button->setTitle(QStringLiteral("‹ Back"));
        button->setTitleColor(tint);
        button->setViewHidden(false);
    } else {
        button->setViewHidden(true);
    }
}

void NavigationBar::refresh()
{
    QColor background = barTint.isValid() ? barTint : kDefaultBarColor;
    TitleTextAttributes titleLook = attributes;
    // Only the fields the appearance sets win: an invalid background colour or empty title
    // attributes leave the bar's own.
    if (standard) {
        if (standard->backgroundColor.isValid())
            background = standard->backgroundColor;
        if (standard->titleTextAttributes)
            titleLook = *standard->titleTextAttributes;
    }
    setBackgroundColor(background);
    title->setTextColor(titleLook.foregroundColor);
    title->setFont(titleLook.font);
    title->setText(item ? item->title() : QString());
    fill(left, true);
    fill(right, false);
    layoutSubviews();
}

void NavigationBar::layoutSubviews()
{
    const double w = frame().width;
    const double top = statusHeight;
    const auto place = [&](Button* button, bool isLeft) {
        // A button may take at most a third of the width. For w = 390 and a title 30 wide, the
        // width is raised to 44, so the left frame is x 8, and the right one is x 390 - 8 - 44 =
        // 338.
        const Size fitting = button->sizeThatFits({w / 3, kBarHeight});
        const double width = std::max(kMinButtonWidth, fitting.width);
        button->setFrame({isLeft ? kButtonMargin : w - kButtonMargin - width, top, width, kBarHeight});
    };
    place(left, true);
    place(right, false);
    // A custom view keeps its size, centred on the bar's height.
    const auto placeCustom = [&](View* view, bool isLeft) {
        const Size size = view->frame().size();
        view->setFrame({isLeft ? kButtonMargin : w - kButtonMargin - size.width, top + (kBarHeight - size.height) / 2,
                        size.width, size.height});
    };
    // Each edge is the distance from that side of the bar to the inner side of what is shown
    // there; a hidden button counts as 0.
    double leftEdge = left->isViewHidden() ? 0 : left->frame().maxX();
    double rightEdge = right->isViewHidden() ? 0 : w - right->frame().x;
    if (leftCustom) {
        placeCustom(leftCustom, true);
        leftEdge = leftCustom->frame().maxX();
    }
    if (rightCustom) {
        placeCustom(rightCustom, false);
        rightEdge = w - rightCustom->frame().x;
    }
    // The title is inset by the larger side on both sides so it stays centred, and by at least
    // w/6. For w = 390 with edges of 52 the inset is 65 and the title is 260 wide; a left custom
    // view ending at 150 makes it x 150, 90 wide.
    const double side = std::max(leftEdge, rightEdge);
    title->setFrame({std::max(side, w / 6), top, w - 2 * std::max(side, w / 6), kBarHeight});
}

} // namespace kit
