/*
 * Recognises taps and long presses from the left mouse button. One application-wide event filter,
 * created when the first recogniser is attached, picks the enabled recognisers of the touched view
 * and its ancestors on each press and feeds them the move and release. Recognisers report through
 * setState, which runs their actions. A recogniser reaching Began or Ended makes the touch's other
 * still-Possible recognisers fail. A new press cancels the previous touch's recognisers.
 */
#include "kit/ui/GestureRecognizer.h"

#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>

namespace kit {

bool GestureRecognizerDelegate::shouldReceiveTouch(GestureRecognizer*, const Touch&) { return true; }
bool GestureRecognizerDelegate::shouldBegin(GestureRecognizer*) { return true; }

QString Touch::viewClassName() const { return view ? QString::fromLatin1(view->metaObject()->className()) : QString(); }

int Touch::viewTag() const { return view ? view->tag() : 0; }

namespace {
// Climbs from the receiving widget to the nearest View, so a press on a plain child widget counts
// for the view that encloses it.
View* viewAt(QObject* object)
{
    for (auto* w = qobject_cast<QWidget*>(object); w; w = w->parentWidget())
        if (auto* view = qobject_cast<View*>(w))
            return view;
    return nullptr;
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
} // namespace

// Sees every mouse event of the application once, before the widgets do, and hands the touch to
// the recognisers of the touched view and its ancestors.
class GestureTracker final : public QObject {
public:
    // Because the instance is a QPointer, a deleted tracker is built again and its filter
    // reinstalled on the next call.
    static GestureTracker& shared()
    {
        static QPointer<GestureTracker> instance;
        if (!instance) {
            instance = new GestureTracker;
            QCoreApplication::instance()->installEventFilter(instance);
        }
        return *instance;
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = doubleClickAsPress(event->type());
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        if (!receiver->isWidgetType()) // the window's copy, before a widget is chosen
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Qt hands an ignored event on to the parents as copies; look at each one once.
        const Point at{mouse->globalPosition().x(), mouse->globalPosition().y()};
        if (mouse->timestamp() == lastStamp && type == lastType && at == lastAt)
            return false;
        lastStamp = mouse->timestamp();
        lastType = type;
        lastAt = at;
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
            begin(receiver, at);
        else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton))
            forEachActive([at](GestureRecognizer* r) { r->last = at; r->touchMoved(at); });
        else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            // The list is cleared before the callbacks run, so actions that forget recognisers or
            // start a new touch do not change the list being walked. A recogniser deleted by an
            // earlier action reads null and is skipped.
            const auto ending = active;
            active.clear();
            for (const auto& r : ending)
                if (r && r->enabled) {
                    r->last = at;
                    r->touchEnded(at);
                }
        }
        // Every event is passed on, so widgets still receive their clicks.
        return false;
    }

    // Another recogniser took the touch: the rest of this touch's recognisers fail.
    void claimedBy(GestureRecognizer* winner)
    {
        // Only Possible recognisers fail; one that has already begun keeps its state.
        for (const auto& r : active)
            if (r && r != winner && r->current == GestureRecognizer::State::Possible)
                r->setState(GestureRecognizer::State::Failed);
    }

    void forget(GestureRecognizer* recognizer) { std::erase(active, recognizer); }

private:
    void begin(QObject* receiver, Point at)
    {
        // A press that arrives while the previous touch is still tracked, with its release never
        // seen, cancels that touch's recognisers first.
        for (const auto& r : active)
            if (r)
                r->cancel();
        active.clear();
        View* touched = viewAt(receiver);
        if (!touched)
            return;
        const Touch touch{touched, at};
        // Walks up from the touched view, so the innermost view's recognisers come first in the
        // list and see touchBegan first.
        for (View* v = touched; v; v = v->superview()) {
            for (auto* r : v->findChildren<GestureRecognizer*>(Qt::FindDirectChildrenOnly)) {
                // Only recognisers attached to this very view count, so a disabled recogniser, or
                // one parented here but attached elsewhere, is skipped.
                if (!r->enabled || r->attached != v)
                    continue;
                // A tap on a button or a text input inside the view belongs to that control: the
                // input keeps the focus its press gave it.
                if (qobject_cast<TapGestureRecognizer*>(r) && v != touched && ownsItsTaps(touched, v))
                    continue;
                if (r->recognizerDelegate && !r->recognizerDelegate->shouldReceiveTouch(r, touch))
                    continue;
                active.emplace_back(r);
            }
        }
        // Each taken recogniser starts over in Possible, with its start and last points at the
        // press.
        forEachActive([&touch](GestureRecognizer* r) {
            r->reset();
            r->touched = touch.view;
            r->start = touch.windowLocation;
            r->last = touch.windowLocation;
            r->touchBegan(touch);
        });
    }

    // A button or an editable text input between the touched view and the recogniser's view.
    static bool ownsItsTaps(View* touched, View* ancestor)
    {
        // The check includes the touched view itself but stops below the recogniser's view.
        for (View* v = touched; v && v != ancestor; v = v->superview()) {
            if (qobject_cast<Button*>(v) || qobject_cast<TextField*>(v))
                return true;
            if (auto* text = qobject_cast<TextView*>(v); text && text->isEditable())
                return true;
        }
        return false;
    }

    template <typename F>
    void forEachActive(F f)
    {
        // Iterates over a copy, because callbacks reach claimedBy or cancel, which change the
        // active list.
        const auto current = active;
        for (const auto& r : current)
            if (r && r->enabled)
                f(r.data());
    }

    std::vector<QPointer<GestureRecognizer>> active;
    quint64 lastStamp = 0;
    Point lastAt;
    QEvent::Type lastType = QEvent::None;
};

GestureRecognizer::GestureRecognizer(Action action)
{
    // A target-less action has targeted false, so it runs on every reported state.
    if (action)
        targets.push_back({nullptr, false, std::move(action)});
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(QObject* target, Action action)
{
    // A targeted action is skipped once its target reads null.
    targets.push_back({target, true, std::move(action)});
}

void GestureRecognizer::attachTo(View* view)
{
    attached = view;
    // Being a child of the view is what lets begin find the recogniser with findChildren; it also
    // ties the recogniser's lifetime to the view.
    setParent(view);
    GestureTracker::shared();
}

void GestureRecognizer::setEnabled(bool on)
{
    enabled = on;
    // Disabling a recogniser also ends any touch it is tracking.
    if (!on)
        cancel();
}

Point GestureRecognizer::locationInView(const View* view) const
{
    // Without a view, the last global position is returned unchanged.
    if (!view)
        return last;
    const QPointF local = view->mapFromGlobal(last.toQt());
    return {local.x(), local.y()};
}

void GestureRecognizer::cancel()
{
    // A begun gesture reports Cancelled to its targets, while a Possible one fails silently,
    // without running any action.
    if (current == State::Began || current == State::Changed)
        setState(State::Cancelled);
    else if (current == State::Possible)
        current = State::Failed;
    GestureTracker::shared().forget(this);
}

void GestureRecognizer::reset() { current = State::Possible; }

bool GestureRecognizer::askShouldBegin() { return !recognizerDelegate || recognizerDelegate->shouldBegin(this); }

void GestureRecognizer::setState(State state)
{
    current = state;
    if (state == State::Possible || state == State::Failed)
        return;
    // Reaching Began or Ended claims the touch from the other recognisers before any action runs.
    if (state == State::Began || state == State::Ended)
        GestureTracker::shared().claimedBy(this);
    // Works over a copy because an action may add targets. The guard stops the loop if an action
    // deletes this recogniser.
    const auto snapshot = targets;
    QPointer<GestureRecognizer> self(this);
    for (const Target& t : snapshot) {
        if (t.targeted && !t.target)
            continue;
        t.action(this);
        if (!self)
            return;
    }
}

void TapGestureRecognizer::touchBegan(const Touch&) {}

void TapGestureRecognizer::touchMoved(Point at)
{
    // Up to 10 points of drift are allowed: a move by (6, 8) is exactly 10 away and still counts
    // as a tap.
    if (state() == State::Possible && distance(at, startLocation()) > 10)
        setState(State::Failed);
}

void TapGestureRecognizer::touchEnded(Point at)
{
    if (state() != State::Possible)
        return;
    // A tap goes straight to Ended with no Began, and its delegate is asked only at release.
    setState(askShouldBegin() ? State::Ended : State::Failed);
}

LongPressGestureRecognizer::LongPressGestureRecognizer(Action action)
    : GestureRecognizer(std::move(action))
{
    timer = new QTimer(this);
    timer->setSingleShot(true);
    // When the timer fires while the press is still Possible, the delegate is asked whether the
    // long press may begin.
    connect(timer, &QTimer::timeout, this, [this] {
        if (state() != State::Possible)
            return;
        if (!askShouldBegin()) {
            setState(State::Failed);
            return;
        }
        // The press is the recogniser's now: a button under the finger lets go of it.
        if (auto* button = qobject_cast<Button*>(touchedView()))
            button->cancelTracking();
        setState(State::Began);
    });
}

void LongPressGestureRecognizer::touchBegan(const Touch&)
{
    // The time is truncated to milliseconds, so 0.5 seconds becomes 500.
    timer->start(int(minimumSeconds * 1000));
}

void LongPressGestureRecognizer::touchMoved(Point at)
{
    // Drifting past the allowance before the timer fires fails the press; after Began, each move
    // reports Changed.
    if (state() == State::Possible && distance(at, startLocation()) > allowance) {
        timer->stop();
        setState(State::Failed);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void LongPressGestureRecognizer::touchEnded(Point at)
{
    // Stopping the timer makes a release before the minimum time fail instead of beginning later.
    timer->stop();
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible)
        setState(State::Failed);
}

} // namespace kit
