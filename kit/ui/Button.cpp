/*
 * Implements a pressable view that keeps its image, title, title colour and background per state
 * bitmask and looks each up with fallbacks. Mouse presses, moves and releases drive tracking and
 * the highlight, and fire the registered actions for TouchDown, TouchUpInside, TouchUpOutside or
 * TouchCancel. Each content setter calls refresh, which puts the current state's image and title
 * into the child ImageView and Label and asks for a layout. layoutSubviews places both within the
 * content insets, and paintEvent draws the background image.
 */
#include "kit/ui/Button.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

namespace kit {

namespace {
// SourceAtop lays black at alpha 90 of 255 only over pixels already there, so transparent parts
// stay clear and the shape is kept.
QImage dimmed(const QImage& source)
{
    QImage out = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(out.rect(), QColor(0, 0, 0, 90));
    return out;
}
} // namespace

Button::Button(View* parent)
    : View(parent)
{
    picture = new ImageView(this);
    label = new Label(this);
    label->setFont(Font::systemFont(15));
    refresh();
}

Button::Button(const Rect& frame, View* parent)
    : Button(parent)
{
    setFrame(frame);
    refresh();
}

Button::~Button() = default;

// Tries the exact state, then the state without Highlighted, then only its Selected bit, then
// Normal, and returns the first match or the fallback. Example: for Highlighted|Selected with only
// a Selected title set, the second candidate, Selected, matches.
template <typename T>
T Button::lookup(const QMap<unsigned, T>& values, unsigned s, T fallback) const
{
    for (unsigned candidate : {s, s & ~unsigned(Highlighted), s & unsigned(Selected), unsigned(Normal)}) {
        const auto it = values.constFind(candidate);
        if (it != values.constEnd())
            return *it;
    }
    return fallback;
}

void Button::setTitle(const QString& text, unsigned s)
{
    titles.insert(s, text);
    refresh();
}

QString Button::title(unsigned s) const { return lookup(titles, s, QString()); }
QString Button::currentTitle() const { return title(state()); }

void Button::setTitleColor(const QColor& color, unsigned s)
{
    titleColors.insert(s, color);
    refresh();
}

QColor Button::titleColor(unsigned s) const { return lookup(titleColors, s, QColor(Qt::white)); }

void Button::setImage(const Image& image, unsigned s)
{
    images.insert(s, image);
    refresh();
}

Image Button::image(unsigned s) const { return lookup(images, s, Image()); }
Image Button::currentImage() const { return image(state()); }

void Button::setBackgroundImage(const Image& image, unsigned s)
{
    backgrounds.insert(s, image);
    update();
}

Image Button::backgroundImage(unsigned s) const { return lookup(backgrounds, s, Image()); }

void Button::setTitleFont(const Font& font)
{
    label->setFont(font);
    refresh();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    contentInsets = insets;
    refresh();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    imageInsets = insets;
    refresh();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    titleInsets = insets;
    refresh();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts)
{
    adjustsImage = adjusts;
    refresh();
}

// Disabling mid-press ends the tracking first, so TouchCancel is sent and no later release can
// fire TouchUpInside.
void Button::setEnabled(bool enabled)
{
    disabled = !enabled;
    if (disabled)
        cancelTracking();
    refresh();
}

void Button::setSelected(bool on)
{
    selected = on;
    refresh();
}

unsigned Button::state() const
{
    unsigned s = Normal;
    if (highlighted)
        s |= Highlighted;
    if (disabled)
        s |= Disabled;
    if (selected)
        s |= Selected;
    return s;
}

void Button::setHighlighted(bool on)
{
    if (highlighted == on)
        return;
    highlighted = on;
    refresh();
}

void Button::addTarget(QObject* target, ControlEvents events, Action action)
{
    actions.push_back({events, target, true, std::move(action)});
}

void Button::addAction(ControlEvents events, Action action)
{
    actions.push_back({events, nullptr, false, std::move(action)});
}

void Button::sendActionsForControlEvents(ControlEvents events)
{
    // An action may remove targets or delete this button (a cell being reloaded).
    const std::vector<Entry> snapshot = actions;
    QPointer<Button> self(this);
    for (const Entry& entry : snapshot) {
        // An entry runs when any of its events is among those sent; a targeted entry whose target
        // is gone is skipped.
        if (!(entry.events & events) || !entry.action || (entry.targeted && !entry.target))
            continue;
        entry.action(this);
        if (!self)
            return;
    }
}

// Only a press in progress is cancelled, so hiding or disabling an idle button sends nothing.
void Button::cancelTracking()
{
    if (!tracking)
        return;
    tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(TouchCancel);
}

// Every press is accepted so it does not pass to the views behind, even when disabled or not the
// left button; only a left press starts tracking.
void Button::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (disabled || event->button() != Qt::LeftButton)
        return;
    tracking = true;
    setHighlighted(true);
    sendActionsForControlEvents(TouchDown);
}

void Button::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (tracking)
        setHighlighted(rect().contains(event->position().toPoint()));
}

void Button::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!tracking || event->button() != Qt::LeftButton)
        return;
    tracking = false;
    setHighlighted(false);
    const bool inside = rect().contains(event->position().toPoint());
    sendActionsForControlEvents(inside ? TouchUpInside : TouchUpOutside);
}

void Button::hideEvent(QHideEvent* event)
{
    View::hideEvent(event);
    cancelTracking();
}

// Measures in at least 1×1 room, then cuts the width to the room, never below zero, keeping the
// fitted height. Example: a title that fits 60 wide in room 40 wide gets 40.
Size Button::titleSizeIn(Size room) const
{
    if (currentTitle().isEmpty())
        return {};
    const Size fit = label->sizeThatFits({std::max(1.0, room.width), std::max(1.0, room.height)});
    return {std::min(fit.width, std::max(0.0, room.width)), fit.height};
}

QString Button::accessibilityLabel() const
{
    if (const QString name = View::accessibilityLabel(); !name.isEmpty())
        return name;
    if (const QString title = currentTitle(); !title.isEmpty())
        return title;
    return QFileInfo(currentImage().path()).completeBaseName();
}

bool Button::accessibilityActivate()
{
    // What a tap could do: nothing on a disabled, hidden or untouchable button.
    if (disabled || isViewHidden() || !isUserInteractionEnabled())
        return false;
    sendActionsForControlEvents(TouchUpInside);
    return true;
}

// Ignores the offered size. Example: image 20×20, title 50×18 and content insets of 8 all round
// give 86×36; image and title edge insets add nothing.
Size Button::sizeThatFits(Size) const
{
    const Size img = currentImage().size();
    const Size title = titleSizeIn({Font::kUnlimited, Font::kUnlimited});
    return {img.width + title.width + contentInsets.left + contentInsets.right,
            std::max(img.height, title.height) + contentInsets.top + contentInsets.bottom};
}

void Button::refresh()
{
    const unsigned s = state();
    const Image img = image(s);
    // The image is dimmed only while highlighted, with adjustsImage on and no image set for this
    // exact state.
    picture->setImage(highlighted && adjustsImage && !img.isNull() && !images.contains(s)
                          ? Image::fromQImage(dimmed(img.toQImage()))
                          : img);
    label->setText(title(s));
    label->setTextColor(titleColor(s));
    // Title, font and colour are often set one after another: one layout pass places them all.
    setNeedsLayout();
    update();
}

void Button::setContentHorizontalAlignment(ContentAlignment alignment)
{
    horizontalAlignment = alignment;
    setNeedsLayout();
}

void Button::setSemanticContentAttribute(SemanticContentAttribute attribute)
{
    semantic = attribute;
    setNeedsLayout();
}

// The image keeps its own size and the title gets the rest of the width. spare is what is left:
// Left puts none of it before the content, Right all, any other alignment half. Edge insets then
// shift a frame by half their differences without resizing it. Example: content 100 wide, image 20
// and title 40 give spare 40, so centred content starts at content.x + 20.
void Button::layoutSubviews()
{
    const Rect content = bounds().inset(contentInsets);
    const Size img = picture->image().isNull() ? Size{} : picture->image().size();
    const Size title = titleSizeIn({content.width - img.width, content.height});
    const double spare = content.width - img.width - title.width;
    const double x0 = content.x
        + (horizontalAlignment == ContentAlignment::Left        ? 0
               : horizontalAlignment == ContentAlignment::Right ? spare
                                                                : spare / 2);
    auto shifted = [](Rect r, const EdgeInsets& e) {
        return Rect{r.x + (e.left - e.right) / 2, r.y + (e.top - e.bottom) / 2, r.width, r.height};
    };
    // Only ForceRightToLeft puts the title before the image.
    const bool imageLast = semantic == SemanticContentAttribute::ForceRightToLeft;
    const double imageX = imageLast ? x0 + title.width : x0;
    const double titleX = imageLast ? x0 : x0 + img.width;
    picture->setFrame(shifted({imageX, content.midY() - img.height / 2, img.width, img.height}, imageInsets));
    label->setFrame(shifted({titleX, content.midY() - title.height / 2, title.width, title.height}, titleInsets));
    label->setViewHidden(title.width <= 0);
}

void Button::paintEvent(QPaintEvent* event)
{
    View::paintEvent(event);
    const unsigned s = state();
    const Image background = backgroundImage(s);
    if (background.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    applyTransform(painter);
    // The background dims under the same rule as the image: only without a background set for the
    // exact state.
    const bool dim = highlighted && adjustsImage && !backgrounds.contains(s);
    (dim ? background.withPixels(dimmed(background.toQImage())) : background).drawInRect(painter, QRectF(rect()));
}

} // namespace kit
