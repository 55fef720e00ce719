/*
 * Implements a blocking progress overlay: a transparent view over its parent's bounds, holding a
 * centred box with a spinner and a label. Showing and hiding both go through zoomBox, a tween that
 * scales and fades the box through a temporary graphics effect, which is removed once the box
 * rests at scale 1 and full opacity. One timer steps the spinner while it is shown in
 * Indeterminate mode, and another fires a delayed hide. Each hide ends in finishHiding, which
 * stops the spinner, hides the overlay, optionally removes and deletes it, then runs the
 * completion.
 */
#include "kit/ui/ProgressOverlay.h"

#include "kit/ui/Label.h"

#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace kit {

namespace {
// A ring of twelve fading spokes that turns one step per tick.
class Spinner final : public View {
public:
    using View::View;
    int step = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(rect().center());
        const double r = std::min(width(), height()) / 2.0;
        for (int i = 0; i < 12; ++i) {
            QColor c(Qt::black);
            // The alpha runs from 0.25 to 1.0 around the ring, and each tick moves the brightest
            // spoke one place on. With step 0, spoke 11 has alpha 1.0 and spoke 0 has 0.25; with
            // step 1, spoke 0 has 1.0.
            c.setAlphaF(0.25 + 0.75 * double((i + 12 - step) % 12) / 11.0);
            painter.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
            // Each spoke runs from half the radius to 95% of it. Twelve 30° turns make a full
            // circle, so the painter ends where it began.
            painter.drawLine(QPointF(0, -r * 0.5), QPointF(0, -r * 0.95));
            painter.rotate(30);
        }
    }
};

// Draws a view with everything in it as one picture, scaled about its centre and faded. The view
// keeps its frame, so what it holds is laid out at full size whatever the zoom.
class ZoomEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setZoom(double scale, double opacity)
    {
        zoom = scale;
        fade = opacity;
        updateBoundingRect();
        update();
    }

    [[nodiscard]] QRectF boundingRectFor(const QRectF& rect) const override
    {
        const QPointF c = rect.center();
        // The zoomed rectangle about the centre is united with the original, so a box shrinking
        // below its own size keeps its full area. For example, a 100×50 rect at zoom 1.5 reaches
        // 25 beyond each side horizontally and 12.5 vertically.
        const QSizeF size = rect.size() * zoom;
        return rect.united(QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()));
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        // NoPad gives a picture the exact size of the source; `offset` tells where it sits, so the
        // centre below is the box's own centre.
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QPointF c = QRectF(offset, picture.deviceIndependentSize()).center();
        painter->save();
        // Multiplying keeps any opacity the painter already has, so the fade composes with it.
        painter->setOpacity(painter->opacity() * fade);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Translating to the centre, scaling, then translating back scales about the centre rather
        // than the top-left corner.
        painter->translate(c);
        painter->scale(zoom, zoom);
        painter->translate(-c);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    double zoom = 1;
    double fade = 1;
};
} // namespace

ProgressOverlay::ProgressOverlay(View* view)
    : View(view ? view->bounds() : Rect{}, view)
{
    box = new View(this);
    // Light box, dark content: readable over the application's dark screens.
    box->setBackgroundColor(QColor(230, 230, 230, 240));
    box->setCornerRadius(5);
    // The spinner is a 37-point square, the same size layoutSubviews reserves for it.
    spinner = new Spinner(Rect{0, 0, 37, 37}, box);
    textLabel = new Label(box);
    textLabel->setFont(Font::systemFont(16, Font::Weight::Bold));
    textLabel->setTextColor(QColor(0, 0, 0, 200));
    textLabel->setTextAlignment(Qt::AlignHCenter);
    spinTimer = new QTimer(this);
    spinTimer->setInterval(80);
    connect(spinTimer, &QTimer::timeout, this, [this] {
        auto* s = static_cast<Spinner*>(spinner);
        s->step = (s->step + 1) % 12;
        s->update();
    });
    hideTimer = new QTimer(this);
    hideTimer->setSingleShot(true);
    hideTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5% early
    connect(hideTimer, &QTimer::timeout, this, [this] { hideAnimated(true); });
    // The overlay starts hidden and showing is false, so setMode lays out the box but leaves the
    // spin timer stopped until showAnimated.
    setViewHidden(true);
    setMode(Mode::Indeterminate);
}

ProgressOverlay* ProgressOverlay::showAddedTo(View* view, bool animated)
{
    auto* overlay = new ProgressOverlay(view);
    // The overlay deletes itself after it hides, so the returned pointer is valid only until then.
    overlay->setRemoveFromSuperViewOnHide(true);
    overlay->showAnimated(animated);
    return overlay;
}

void ProgressOverlay::setMode(Mode mode)
{
    overlayMode = mode;
    spinner->setViewHidden(mode != Mode::Indeterminate);
    // The spinner turns only while the overlay is shown in Indeterminate mode. A mode set before
    // showing starts nothing; showAnimated calls setMode again once showing is true.
    if (mode == Mode::Indeterminate && showing)
        spinTimer->start();
    else
        spinTimer->stop();
    // The box is laid out at once, so its frames are right for the next paint or zoom, and it is
    // also marked for a later layout pass.
    layoutSubviews();
    setNeedsLayout();
}

void ProgressOverlay::layoutSubviews()
{
    constexpr double margin = 20;
    // The text may be as wide as the overlay less four margins (80 points), and never negative on
    // a narrow overlay.
    const double maxText = std::max(0.0, frame().width - 4 * margin);
    laidOutText = textLabel->text();
    const Size text = textLabel->text().isEmpty() ? Size{} : textLabel->sizeThatFits({maxText, 0});
    const bool spins = overlayMode == Mode::Indeterminate;
    const double gap = spins && text.height > 0 ? 4 : 0;
    const double w = std::max(spins ? 37.0 : 0.0, text.width) + 2 * margin;
    const double h = (spins ? 37 : 0) + gap + text.height + 2 * margin;
    // Spinning with a 100×20 text: w = max(37, 100) + 40 = 140 and h = 37 + 4 + 20 + 40 = 101, so
    // the box is 140×140. In Text mode side is 0, and the same text gives a 140×60 box.
    const double side = spins ? std::max(w, h) : 0; // the busy box is square
    const double bw = std::max(w, side), bh = std::max(h, side);
    box->setFrame({(frame().width - bw) / 2, (frame().height - bh) / 2, bw, bh});
    // This centres the spinner, gap and text as one stack; in the 140×140 example, top = (140 −
    // 61) / 2 = 39.5.
    const double top = (bh - ((spins ? 37 : 0) + gap + text.height)) / 2;
    spinner->setFrame({(bw - 37) / 2, top, 37, 37});
    textLabel->setFrame({(bw - text.width) / 2, top + (spins ? 37 : 0) + gap, text.width, text.height});
}

double ProgressOverlay::hiddenScale(bool appearing) const
{
    switch (animation) {
    case Animation::Fade: return 1;
    case Animation::ZoomOut: return appearing ? 1.5 : 0.5;
    case Animation::ZoomIn: return appearing ? 0.5 : 1.5;
    case Animation::Zoom: return 0.5;
    }
    return 1;
}

void ProgressOverlay::showAnimated(bool animated)
{
    // Stopping the timer cancels a pending delayed hide, so a fresh show is not cut short by an
    // earlier hideAnimated(animated, delay).
    hideTimer->stop();
    showing = true;
    setViewHidden(false);
    if (View* parent = superview()) {
        // The overlay fills the parent's present bounds and is raised above siblings added after
        // it, so it covers them and takes their presses.
        setFrame(parent->bounds());
        parent->bringSubviewToFront(this);
    }
    // Now that showing is true, this starts the spin timer in Indeterminate mode.
    setMode(overlayMode);
    setNeedsLayout(); // the owner sets the label's text right after showing
    // stopZoom disconnects a running hide tween, so its done callback never reaches finishHiding.
    stopZoom();
    if (!animated) {
        setZoom(1, 1);
        return;
    }
    // The tween starts from the zoom and opacity set here, going from the hidden scale at zero
    // opacity to rest.
    setZoom(hiddenScale(true), 0);
    zoomBox(1, 1, {});
}

void ProgressOverlay::hideAnimated(bool animated)
{
    hideTimer->stop();
    // A hide while not showing does nothing, so finishHiding and the completion run once per show.
    if (!showing)
        return;
    showing = false;
    if (!animated) {
        stopZoom();
        finishHiding();
        return;
    }
    // The check on showing covers the queued call from zoomBox's no-animation path, which stopZoom
    // cannot cancel: a show before it runs keeps the overlay up.
    zoomBox(hiddenScale(false), 0, [this] {
        if (!showing)
            finishHiding();
    });
}

void ProgressOverlay::setZoom(double scale, double opacity)
{
    zoomScale = scale;
    zoomOpacity = opacity;
    auto* effect = dynamic_cast<ZoomEffect*>(box->graphicsEffect());
    if (scale == 1 && opacity == 1) {
        // At rest the box draws itself: no picture of it is made per frame.
        if (effect)
            box->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        // Setting a null effect above deletes the installed one, so each time the box leaves rest
        // a new effect is made.
        effect = new ZoomEffect(box);
        box->setGraphicsEffect(effect);
    }
    effect->setZoom(scale, opacity);
}

void ProgressOverlay::stopZoom()
{
    if (zoomAnimation) {
        // Disconnecting first means nothing the stopped tween emits reaches the overlay. It was
        // started with DeleteWhenStopped, and the QPointer clears once it is deleted.
        zoomAnimation->disconnect(this);
        zoomAnimation->stop();
    }
}

void ProgressOverlay::zoomBox(double toScale, double toOpacity, std::function<void()> done)
{
    stopZoom();
    if (!View::animationsEnabled()) {
        setZoom(toScale, toOpacity);
        // `done` is queued even without animation, so it always runs on a later event-loop turn
        // and never inside the caller of zoomBox.
        if (done)
            QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
        return;
    }
    // The tween starts from the box's present state, so a hide that interrupts a show continues
    // from there: for example, from scale 0.8 to 0.5.
    const double fromScale = zoomScale, fromOpacity = zoomOpacity;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(kAnimationSeconds * 1000));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const double t = value.toDouble();
        // Text set after the tween began, such as a label set right after showAnimated, is laid
        // out before the next frame.
        layoutIfContentChanged();
        setZoom(fromScale + (toScale - fromScale) * t, fromOpacity + (toOpacity - fromOpacity) * t);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, toScale, toOpacity, done = std::move(done)] {
        setZoom(toScale, toOpacity);
        if (done)
            done();
    });
    zoomAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressOverlay::layoutIfContentChanged()
{
    if (textLabel->text() != laidOutText)
        layoutSubviews();
}

void ProgressOverlay::hideAnimated(bool animated, double afterDelay)
{
    hideTimer->stop();
    // The timer is rebound so its timeout carries this call's `animated`; the delay is in seconds,
    // so 1.0 becomes 1000 ms.
    hideTimer->disconnect();
    connect(hideTimer, &QTimer::timeout, this, [this, animated] { hideAnimated(animated); });
    hideTimer->start(int(afterDelay * 1000));
}

void ProgressOverlay::finishHiding()
{
    spinTimer->stop();
    setViewHidden(true);
    // A copy is called, so the callback may replace onHidden without destroying the function that
    // is running.
    const auto completion = onHidden;
    if (removeOnHide) {
        removeFromSuperview();
        deleteLater();
    }
    if (completion)
        completion();
}

// Presses and releases are accepted, so they do not pass on to the parent; since the overlay
// covers the parent, views under it get none.
void ProgressOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void ProgressOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

} // namespace kit
