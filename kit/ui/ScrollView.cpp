/*
 * Implements a scroll view whose content offset is its bounds origin, moved by drags, the wheel,
 * keys and tweens. Each offset change goes through applyOffset, which moves the bounds, calls the
 * subclass hook, flashes the indicators and tells the delegate. Offsets are clamped between a
 * minimum set by the insets and a maximum set by content size, insets and frame. With paging on,
 * drags, wheel notches and arrow keys end in settle, which tweens to a page-aligned offset. An
 * event filter on the application lets a scroll view take over drags that begin on controls inside
 * it.
 */
#include "kit/ui/ScrollView.h"

#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kit {

namespace {
constexpr double kWheelStep = 48;          // points per wheel notch
constexpr double kKeyStep = 40;            // points per arrow key
// This is the length of each tweened offset change, including page settles.
constexpr int kAnimationMs = 300;
// Indicators hide this long after their last flash.
constexpr int kIndicatorFadeMs = 600;
constexpr double kPageTurnFraction = 0.15; // a drag this far past its page turns it
constexpr double kIndicatorThickness = 3;

class Indicator final : public QWidget {
public:
    explicit Indicator(QWidget* parent)
        : QWidget(parent)
    {
        // Indicators let the mouse through to the scroll view, and stay hidden until the first
        // flash.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 90));
        // A radius of half the short side makes a pill: 1.5 for the 3-point bar.
        const double r = std::min(width(), height()) / 2.0;
        painter.drawRoundedRect(QRectF(rect()), r, r);
    }
};
} // namespace

// On the phone a finger that lands on a control or a text inside a scroll view and then drags
// moves the content; here those widgets take the mouse press and would keep the whole drag.
// Watching every press beside the widgets' own handling, the innermost scroll view that can move
// along the drag takes the touch over once it passes the drag distance: the control lets go
// (no action), and the rest of the drag is the scroll view's. A text being edited keeps its
// drags, which select.
class ContentDragWatcher final : public QObject {
public:
    // The QPointer lets a deleted watcher be replaced by a new one. Installed on the application
    // object, the filter sees events for all objects before they are delivered.
    static ContentDragWatcher& shared()
    {
        static QPointer<ContentDragWatcher> instance;
        if (!instance) {
            instance = new ContentDragWatcher;
            QCoreApplication::instance()->installEventFilter(instance);
        }
        return *instance;
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // While handingOver is set, the synthetic release and the take-over's own events pass
        // through untouched.
        if (handingOver || !receiver->isWidgetType())
            return false;
        const QEvent::Type type = doubleClickAsPress(event->type());
        if (type == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Qt hands an ignored press on to the parents; the first widget is the touched one.
            if (touched && mouse->timestamp() == pressStamp)
                return false;
            // A new press first forgets any earlier touch, then decides whether to watch this one.
            touched = nullptr;
            // Only left presses are watched, and not those that keepsItsDrags leaves alone.
            if (mouse->button() != Qt::LeftButton || keepsItsDrags(static_cast<QWidget*>(receiver)))
                return false;
            touched = static_cast<QWidget*>(receiver);
            // Global positions keep the distance measured from the press, whatever widget later
            // moves are mapped to.
            start = mouse->globalPosition();
            pressStamp = mouse->timestamp();
            return false;
        }
        if (type == QEvent::MouseButtonRelease) {
            touched = nullptr;
            return false;
        }
        // Only moves delivered to the touched widget itself count toward a hand-over.
        if (type != QEvent::MouseMove || !touched || receiver != touched)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // If the left button is no longer held, the release was not seen, so the touch is dropped.
        if (!(mouse->buttons() & Qt::LeftButton)) {
            touched = nullptr;
            return false;
        }
        const QPointF delta = mouse->globalPosition() - start;
        // Below the drag distance the widget keeps the move. With a distance of 10, a move of (6,
        // 3) has a Manhattan length of 9 and stays with the control.
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return false;
        // The larger component picks the axis: (12, −20) is a vertical drag.
        const bool horizontal = std::abs(delta.x()) > std::abs(delta.y());
        ScrollView* scroll = scrollerOf(touched, horizontal);
        QPointer<QWidget> content = touched;
        // Clearing the touch before handing over means each press is handed over at most once,
        // even when no scroll view takes it.
        touched = nullptr;
        if (!scroll)
            return false;
        handingOver = true;
        // A Button cancels its tracking, so its action does not fire.
        if (auto* button = qobject_cast<Button*>(content))
            button->cancelTracking();
        else if (content) // a text ends its selection where it is
            sendRelease(content, mouse);
        // The scroll view replays this move itself. Returning true below swallows it, so the
        // control never sees it.
        scroll->takeOverDrag(start, *mouse);
        handingOver = false;
        return true;
    }

private:
    // The scroll view, among the touched widget's ancestors, that takes a drag along that axis.
    static ScrollView* scrollerOf(QWidget* widget, bool horizontal)
    {
        // The search starts at the parent, so the touched widget itself is never chosen. Disabled
        // scroll views, and those already tracking their own press, are passed over, and the
        // innermost one with room along the axis wins.
        for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
            auto* scroll = qobject_cast<ScrollView*>(w);
            if (!scroll || !scroll->isScrollEnabled() || scroll->pressed)
                continue;
            const Point low = scroll->minimumContentOffset();
            const Point high = scroll->maximumContentOffset();
            // A scroll view has room when its maximum offset exceeds its minimum on that axis;
            // content no wider than its frame lets an outer scroll view take horizontal drags.
            if (horizontal ? high.x > low.x : high.y > low.y)
                return scroll;
        }
        return nullptr;
    }
    // A scroll view's own press, and a press into a text being edited, are left alone.
    static bool keepsItsDrags(QWidget* widget)
    {
        // The first scroll view found walking up decides: if it is the widget itself, the press is
        // its own and is left alone; otherwise the widget is watched. An editable text between
        // them keeps its drags, while read-only texts are watched.
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (qobject_cast<ScrollView*>(w))
                return w == widget;
            if (auto* text = qobject_cast<QTextEdit*>(w); text && !text->isReadOnly())
                return true;
            if (auto* line = qobject_cast<QLineEdit*>(w); line && !line->isReadOnly())
                return true;
        }
        return true; // inside no scroll view
    }
    static void sendRelease(QWidget* widget, const QMouseEvent* move)
    {
        // The release is at the move's present point, with Left as the released button and no
        // buttons still held.
        const QPointF at = widget->mapFromGlobal(move->globalPosition());
        QMouseEvent release(QEvent::MouseButtonRelease, at, move->scenePosition(), move->globalPosition(), Qt::LeftButton,
                            Qt::NoButton, move->modifiers());
        // sendEvent delivers at once, so the control has let go before the scroll view grabs the
        // mouse.
        QCoreApplication::sendEvent(widget, &release);
    }

    // The QPointer makes a widget deleted mid-press read as null.
    QPointer<QWidget> touched;
    QPointF start;
    // This is the timestamp of the watched press; the same press handed on to parents carries the
    // same stamp.
    quint64 pressStamp = 0;
    bool handingOver = false;
};

ScrollView::ScrollView(View* parent)
    : View(parent)
{
    (void)ContentDragWatcher::shared();
    // updateIndicators places both indicators in the view's frame coordinates.
    verticalIndicator = new Indicator(this);
    horizontalIndicator = new Indicator(this);
    indicatorFade = new QTimer(this);
    indicatorFade->setSingleShot(true);
    indicatorFade->setInterval(kIndicatorFadeMs);
    // The single-shot timer restarts on each flash, so both indicators hide 600 ms after the last
    // one.
    connect(indicatorFade, &QTimer::timeout, this, [this] {
        verticalIndicator->hide();
        horizontalIndicator->hide();
    });
}

ScrollView::ScrollView(const Rect& frame, View* parent)
    : ScrollView(parent)
{
    setFrame(frame);
}

// Stopping the tween disconnects its handlers, which call into this view.
ScrollView::~ScrollView() { stopAnimation(); }

// The bounds origin is the content offset: scrolled to (0, 120), the view shows content from y =
// 120.
Rect ScrollView::bounds() const { return {offset.x, offset.y, frame().width, frame().height}; }

void ScrollView::setContentSize(Size size)
{
    // An unchanged size does nothing, not even an indicator update.
    if (size == content)
        return;
    content = size;
    // Without bouncing the offset never rests outside the content.
    if (!dragging && !isScrollAnimating()) {
        // During a drag or a tween the offset is left to them. Otherwise content shrinking from
        // 1000 to 600 high in a 400-high frame moves an offset of 500 to the new maximum, 200.
        const Point inside = clamped(offset);
        if (inside != offset)
            applyOffset(inside);
    }
    // Without a flash, only indicators already showing are resized.
    updateIndicators(false);
}

void ScrollView::setContentOffset(Point p) { setContentOffset(p, false); }

void ScrollView::setContentOffset(Point target, bool animated)
{
    // animateOffset runs `done` only for animated requests, so a plain set never reports the end
    // of a scrolling animation.
    animateOffset(target, animated, [this] {
        if (scrollDelegate)
            scrollDelegate->scrollViewDidEndScrollingAnimation(this);
    });
}

void ScrollView::animateOffset(Point target, bool animated, const std::function<void()>& done)
{
    stopAnimation();
    // With animations off, an animated request jumps and reports done at once, before returning.
    if (!animated || !View::animationsEnabled()) {
        // An unchanged target skips applyOffset, so the delegate gets no scroll callback.
        if (target != offset)
            applyOffset(target);
        if (animated && done)
            done();
        return;
    }
    const Point from = offset;
    auto* run = new QVariantAnimation(this);
    run->setDuration(kAnimationMs);
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    run->setEasingCurve(QEasingCurve::OutCubic);
    connect(run, &QVariantAnimation::valueChanged, this, [this, from, target](const QVariant& v) {
        const double t = v.toDouble();
        // The easing is OutCubic: halfway through the time, the offset has covered 87.5% of the
        // distance (1 − 0.5³).
        applyOffset({from.x + (target.x - from.x) * t, from.y + (target.y - from.y) * t});
    });
    connect(run, &QVariantAnimation::finished, this, [this, target, done] {
        // The exact target is set at the end, whatever the last eased value was.
        applyOffset(target);
        if (done)
            done();
    });
    animation = run;
    run->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScrollView::setContentInset(const EdgeInsets& insets)
{
    // This is checked before the insets change, because the minimum depends on them. Resting at
    // (0, −20) with a top inset of 20, a new top inset of 64 moves the offset to (0, −64).
    const bool atMinimum = offset == minimumContentOffset();
    inset = insets;
    // A view resting at its start keeps resting at its start.
    if (atMinimum)
        applyOffset(minimumContentOffset());
    updateIndicators(false);
}

// Negative insets let the content rest pulled in by the top and left insets.
Point ScrollView::minimumContentOffset() const { return {-inset.left, -inset.top}; }

// With content 1000 high, a 400-high frame and a bottom inset of 10, the largest y is 610. When
// the content fits, the maximum equals the minimum and that axis does not scroll.
Point ScrollView::maximumContentOffset() const
{
    const Point low = minimumContentOffset();
    return {std::max(low.x, content.width + inset.right - frame().width),
            std::max(low.y, content.height + inset.bottom - frame().height)};
}

Point ScrollView::clamped(Point p) const
{
    const Point low = minimumContentOffset();
    const Point high = maximumContentOffset();
    return {std::clamp(p.x, low.x, high.x), std::clamp(p.y, low.y, high.y)};
}

// A view counts as horizontal only with horizontal room and no vertical room; content that scrolls
// both ways is vertical for the wheel and keys.
bool ScrollView::scrollsHorizontally() const
{
    const Point low = minimumContentOffset();
    const Point high = maximumContentOffset();
    return high.x > low.x && high.y <= low.y;
}

void ScrollView::setPagingEnabled(bool enabled)
{
    paging = enabled;
    // Arrow keys turn pages once the view has been clicked or given the keyboard.
    setFocusPolicy(enabled ? Qt::ClickFocus : Qt::NoFocus);
}

// This returns false while the focus policy is NoFocus, as setPagingEnabled(false) leaves it.
bool ScrollView::becomeFirstResponder()
{
    if (focusPolicy() == Qt::NoFocus)
        return false;
    setFocus(Qt::OtherFocusReason);
    return true;
}

bool ScrollView::isScrollAnimating() const { return animation && animation->state() == QAbstractAnimation::Running; }

bool ScrollView::isShowingScrollIndicator() const
{
    return verticalIndicator->isVisible() || horizontalIndicator->isVisible();
}

void ScrollView::stopAnimation()
{
    if (animation) {
        // Disconnecting before stopping keeps the finished handler, with its final applyOffset and
        // `done`, from running for an interrupted tween.
        animation->disconnect(this);
        animation->stop();
    }
    // Clearing the pointer makes isScrollAnimating false at once.
    animation = nullptr;
}

// The offset is stored first, so the hooks and the delegate read the new bounds; each change
// flashes the indicators.
void ScrollView::applyOffset(Point p)
{
    offset = p;
    boundsOriginDidChange();
    contentOffsetDidChange();
    updateIndicators(true);
    if (scrollDelegate)
        scrollDelegate->scrollViewDidScroll(this);
}

// The offset and the drag's anchor shift together, so a drag in progress goes on without a jump.
// No hook, indicator or delegate is told: after 50 points are inserted above, both move by 50.
void ScrollView::shiftContentOffsetSilently(Point delta)
{
    offset = {offset.x + delta.x, offset.y + delta.y};
    pressOffset = {pressOffset.x + delta.x, pressOffset.y + delta.y};
    boundsOriginDidChange();
}

void ScrollView::updateIndicators(bool flash)
{
    // Unless flashing, only indicators already visible are refreshed, so content or inset changes
    // never make them appear.
    if (!flash && !isShowingScrollIndicator())
        return;
    const double w = frame().width;
    const double h = frame().height;
    const double totalH = content.height + inset.top + inset.bottom;
    const double totalW = content.width + inset.left + inset.right;
    bool shown = false;
    if (showsVertical && totalH > h && h > 0) {
        // The length is the visible fraction of the frame, at least 20. A 400 frame over 1600
        // gives 100; over 20000 it would give 8, so 20 is used.
        const double length = std::max(20.0, h * h / totalH);
        const double range = totalH - h;
        // t is progress through the scroll range. With a range of 1200 and offset plus inset of
        // 600, t = 0.5, so the bar's top is 0.5 × (400 − 100) = 150.
        const double t = range > 0 ? std::clamp((offset.y + inset.top) / range, 0.0, 1.0) : 0;
        verticalIndicator->setGeometry(Rect{w - kIndicatorThickness - 2, t * (h - length), kIndicatorThickness, length}.toPixels());
        verticalIndicator->show();
        verticalIndicator->raise();
        shown = true;
    } else {
        verticalIndicator->hide();
    }
    if (showsHorizontal && totalW > w && w > 0) {
        const double length = std::max(20.0, w * w / totalW);
        const double range = totalW - w;
        const double t = range > 0 ? std::clamp((offset.x + inset.left) / range, 0.0, 1.0) : 0;
        horizontalIndicator->setGeometry(Rect{t * (w - length), h - kIndicatorThickness - 2, length, kIndicatorThickness}.toPixels());
        horizontalIndicator->show();
        horizontalIndicator->raise();
        shown = true;
    } else {
        horizontalIndicator->hide();
    }
    // Each flash restarts the fade timer.
    if (shown)
        indicatorFade->start();
}

// Rounds to the nearest page from the minimum, adds the step, and clamps. With a width of 320 and
// minimum 0, x = 500 rounds to page 2 (640); a step of −1 gives 320.
Point ScrollView::pageAligned(Point p, int stepX, int stepY) const
{
    const Point low = minimumContentOffset();
    const double pw = frame().width;
    const double ph = frame().height;
    Point target = p;
    // A zero-sized frame leaves that axis as it is.
    if (pw > 0)
        target.x = low.x + (std::round((p.x - low.x) / pw) + stepX) * pw;
    if (ph > 0)
        target.y = low.y + (std::round((p.y - low.y) / ph) + stepY) * ph;
    return clamped(target);
}

// A settle reports the end of deceleration, as after a released drag, rather than the end of a
// scrolling animation.
void ScrollView::settle(Point target)
{
    animateOffset(target, true, [this] {
        if (scrollDelegate)
            scrollDelegate->scrollViewDidEndDecelerating(this);
    });
}

void ScrollView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are ignored, so they pass on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Stopping the tween lets a press catch the content where it is.
    stopAnimation();
    pressed = true;
    dragging = false;
    pressPos = event->position();
    pressOffset = offset;
    // pressAt is given content coordinates: a press at (10, 30) with an offset of (0, 200) becomes
    // (10, 230).
    pressAt({pressPos.x() + offset.x, pressPos.y() + offset.y});
    event->accept();
}

void ScrollView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed)
        return;
    const QPointF delta = event->position() - pressPos;
    if (!dragging) {
        // Below the drag distance nothing moves, so a tap stays a tap; with scrolling disabled a
        // drag never starts.
        if (!scrollEnabled || delta.manhattanLength() < QApplication::startDragDistance())
            return;
        dragging = true;
        // The press is cancelled once, when the drag begins.
        pressCancelled();
        if (scrollDelegate)
            scrollDelegate->scrollViewWillBeginDragging(this);
    }
    // The content follows the mouse: dragging down 30 from a press offset of y = 100 gives 70,
    // clamped so it never passes either end.
    const Point target = clamped({pressOffset.x - delta.x(), pressOffset.y - delta.y()});
    if (target != offset)
        applyOffset(target);
}

// The grab routes the rest of the drag and its release here, although the press went to a child.
// pressPos comes from the watcher's start, so the distance counts from the real press, and the
// replayed move is usually past the drag distance, so the drag begins at once.
void ScrollView::takeOverDrag(QPointF globalStart, const QMouseEvent& move)
{
    stopAnimation();
    grabMouse();
    grabbedDrag = true;
    pressed = true;
    dragging = false;
    pressPos = mapFromGlobal(globalStart);
    pressOffset = offset;
    QMouseEvent moved(QEvent::MouseMove, mapFromGlobal(move.globalPosition()), move.scenePosition(), move.globalPosition(),
                      Qt::NoButton, move.buttons(), move.modifiers());
    mouseMoveEvent(&moved);
}

void ScrollView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release without this view's press, or from another button, is ignored.
    if (!pressed || event->button() != Qt::LeftButton)
        return;
    // The mouse is released only if takeOverDrag grabbed it.
    if (grabbedDrag) {
        grabbedDrag = false;
        releaseMouse();
    }
    pressed = false;
    if (!dragging) {
        // Without a drag the release is a tap, in content coordinates.
        tapAt({event->position().x() + offset.x, event->position().y() + offset.y});
        return;
    }
    dragging = false;
    if (scrollDelegate)
        scrollDelegate->scrollViewDidEndDragging(this, paging);
    if (!paging)
        return;
    // Past a small part of a page the drag turns it; otherwise the view goes back.
    const double pw = frame().width;
    const double ph = frame().height;
    const auto step = [](double moved, double page) {
        if (page <= 0)
            return 0;
        // With a width of 320 the threshold is 48: a move of 60 turns forward, 30 goes back, and
        // −50 turns backward.
        return moved > kPageTurnFraction * page ? 1 : moved < -kPageTurnFraction * page ? -1 : 0;
    };
    // The alignment is from the press offset, so one drag turns at most one page however far it
    // goes.
    settle(pageAligned(pressOffset, step(offset.x - pressOffset.x, pw), step(offset.y - pressOffset.y, ph)));
}

void ScrollView::wheelEvent(QWheelEvent* event)
{
    if (!scrollEnabled) {
        event->ignore();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // A pixel delta, as from a touchpad, is used as it is. Otherwise 120 units of angle are one
    // notch of 48 points, with the sign flipped so wheeling down raises the offset: an angle delta
    // y of −120 gives dy = 48.
    double dx = pixels.isNull() ? -angle.x() / 120.0 * kWheelStep : -pixels.x();
    double dy = pixels.isNull() ? -angle.y() / 120.0 * kWheelStep : -pixels.y();
    // A horizontal-only view takes a vertical wheel as horizontal.
    if (scrollsHorizontally() && dx == 0)
        std::swap(dx, dy);
    if (paging) {
        // One notch turns one page.
        wheelAccumulated += scrollsHorizontally() ? dx : dy;
        // Deltas add up until they reach a notch's worth, and keep adding while a settle runs
        // without starting another: touchpad deltas of 20, 20, 20 turn a page on the third.
        if (std::abs(wheelAccumulated) < kWheelStep || isScrollAnimating()) {
            event->accept();
            return;
        }
        const int step = wheelAccumulated > 0 ? 1 : -1;
        // The sum is reset after each turn, so any amount past a notch turns exactly one page.
        wheelAccumulated = 0;
        const bool horizontal = scrollsHorizontally();
        settle(pageAligned(offset, horizontal ? step : 0, horizontal ? 0 : step));
        event->accept();
        return;
    }
    const Point target = clamped({offset.x + dx, offset.y + dy});
    // At the edge the event is ignored, so it passes on to the parent, such as an outer scroll
    // view.
    if (target == offset) {
        event->ignore();
        return;
    }
    // A wheel step stops a running tween and jumps.
    stopAnimation();
    applyOffset(target);
    event->accept();
}

void ScrollView::keyPressEvent(QKeyEvent* event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        step = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        step = 1;
        break;
    default:
        View::keyPressEvent(event);
        return;
    }
    if (!scrollEnabled) {
        event->ignore();
        return;
    }
    const bool horizontal = scrollsHorizontally();
    if (paging) {
        // With paging, each arrow or page key settles one page from the present offset.
        settle(pageAligned(offset, horizontal ? step : 0, horizontal ? 0 : step));
    } else {
        const double d = step * kKeyStep;
        const Point target = clamped(horizontal ? Point{offset.x + d, offset.y} : Point{offset.x, offset.y + d});
        // An unanimated set does not report the end of a scrolling animation.
        setContentOffset(target, false);
    }
    event->accept();
}

} // namespace kit
