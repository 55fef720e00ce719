#include "kit/ui/View.h"

#include "kit/core/Log.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ViewAccessible.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <optional>

namespace kit {

// One running `animate` block: each view's values before and after the changes. Only what the
// block changed is animated, and only while it stays as the block left it: a view laid out again
// during the animation (its frame set anew) keeps its new frame.
class ViewAnimator final {
public:
    struct Change {
        QPointer<View> view;
        Rect fromFrame, toFrame;
        double fromAlpha, toAlpha;
        double fromSx, toSx, fromSy, toSy, fromRot, toRot;
        bool frameSet = false, alphaSet = false, transformSet = false;
    };

    static ViewAnimator*& recording()
    {
        static ViewAnimator* current = nullptr;
        return current;
    }

    Change& changeFor(View* view)
    {
        for (auto& c : changes)
            if (c.view == view)
                return c;
        changes.push_back({view, view->frameRect, view->frameRect, view->alphaValue, view->alphaValue,
                           view->scaleX, view->scaleX, view->scaleY, view->scaleY, view->rotation, view->rotation});
        return changes.back();
    }

    static void step(const std::vector<Change>& changes, double t)
    {
        auto mix = [t](double a, double b) { return a + (b - a) * t; };
        for (const auto& c : changes) {
            View* v = c.view;
            if (!v)
                continue;
            const bool frameLive = c.frameSet && v->frameRect == c.toFrame;
            // The transform's model and shown values are one (the view's scale), so it is not checked.
            const bool transformLive = c.transformSet;
            if (transformLive)
                v->applyTransformValues(mix(c.fromSx, c.toSx), mix(c.fromSy, c.toSy), mix(c.fromRot, c.toRot));
            if (frameLive)
                v->applyFrame({mix(c.fromFrame.x, c.toFrame.x), mix(c.fromFrame.y, c.toFrame.y),
                               mix(c.fromFrame.width, c.toFrame.width), mix(c.fromFrame.height, c.toFrame.height)});
            else if (transformLive)
                v->applyFrame(v->frameRect); // the scaled widget around the frame it has now
            if (c.alphaSet && v->alphaValue == c.toAlpha)
                v->applyAlpha(mix(c.fromAlpha, c.toAlpha));
        }
    }

    std::vector<Change> changes;
};

namespace {
bool& animationsOn()
{
    static bool enabled = qEnvironmentVariableIntValue("TALQO_NO_ANIMATIONS") == 0;
    return enabled;
}

// A rectangle whose masked corners are rounded with radius r, the others square.
QPainterPath roundedPath(const QRectF& area, double r, View::Corners corners)
{
    QPainterPath path;
    if (r <= 0 || corners == View::kAllCorners) {
        path.addRoundedRect(area, r, r);
        return path;
    }
    const double d = 2 * r;
    auto rounds = [corners](View::Corner corner) { return corners.testFlag(corner); };
    if (rounds(View::Corner::TopLeft)) {
        path.moveTo(area.left(), area.top() + r);
        path.arcTo(area.left(), area.top(), d, d, 180, -90);
    } else {
        path.moveTo(area.topLeft());
    }
    if (rounds(View::Corner::TopRight))
        path.arcTo(area.right() - d, area.top(), d, d, 90, -90);
    else
        path.lineTo(area.topRight());
    if (rounds(View::Corner::BottomRight))
        path.arcTo(area.right() - d, area.bottom() - d, d, d, 0, -90);
    else
        path.lineTo(area.bottomRight());
    if (rounds(View::Corner::BottomLeft))
        path.arcTo(area.left(), area.bottom() - d, d, d, 270, -90);
    else
        path.lineTo(area.bottomLeft());
    path.closeSubpath();
    return path;
}

// Draws a view with everything in it as one picture cut by its rounded corners with smooth,
// anti-aliased edges (a widget mask has whole pixels only), faded by the view's alpha.
class RoundedClipEffect final : public QGraphicsEffect {
public:
    explicit RoundedClipEffect(QWidget* view)
        : QGraphicsEffect(view)
        , view(view)
    {
    }

    void setShape(double r, View::Corners rounded)
    {
        if (r == radius && rounded == corners)
            return;
        radius = r;
        corners = rounded;
        update();
    }
    void setOpacity(double alpha)
    {
        if (alpha == opacity)
            return;
        opacity = alpha;
        update();
    }

protected:
    // The view is drawn into a picture over what lies under it, as it is drawn without the effect:
    // over a clear picture Qt blends text without its gamma correction, and text came out thinner
    // and lighter. The picture is then cut by the rounded corners and faded.
    void draw(QPainter* painter) override
    {
        if (!view)
            return;
        const QRectF area = sourceBoundingRect(Qt::LogicalCoordinates);
        const double scale = painter->device()->devicePixelRatio();
        QImage picture = groundUnder(painter, area);
        if (picture.isNull()) {
            picture = QImage((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
        }
        picture.setDevicePixelRatio(scale);
        view->render(&picture, {}, {}, QWidget::DrawChildren);
        QImage cut(picture.size(), QImage::Format_ARGB32_Premultiplied);
        cut.setDevicePixelRatio(scale);
        cut.fill(Qt::transparent);
        {
            QPainter mask(&cut);
            mask.setRenderHint(QPainter::Antialiasing);
            mask.fillPath(roundedPath(QRectF(QPointF(), area.size()), radius, corners), Qt::black);
            mask.setCompositionMode(QPainter::CompositionMode_SourceIn);
            mask.drawImage(0, 0, picture);
        }
        painter->save();
        painter->setOpacity(painter->opacity() * opacity);
        painter->drawImage(area.topLeft(), cut);
        painter->restore();
    }

private:
    // What the painter's device holds under `area` so far, in device pixels; null when it cannot
    // be read back (not a raster picture, or turned or sheared there).
    static QImage groundUnder(QPainter* painter, const QRectF& area)
    {
        QPaintDevice* device = painter->device();
        const QTransform& toDevice = painter->deviceTransform();
        if (painter->paintEngine()->type() != QPaintEngine::Raster || toDevice.type() > QTransform::TxScale)
            return {};
        const QRect pixels = toDevice.mapRect(area).toAlignedRect();
        QImage ground;
        if (device->devType() == QInternal::Image)
            ground = static_cast<QImage*>(device)->copy(pixels);
        else if (device->devType() == QInternal::Pixmap)
            ground = static_cast<QPixmap*>(device)->copy(pixels).toImage();
        // Beyond the device's edge the copy is clear.
        return ground.isNull() ? ground : ground.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    QPointer<QWidget> view;
    double radius = 0;
    View::Corners corners = View::kAllCorners;
    double opacity = 1;
};

// A text input inside: it repaints at every key, and a picture of the whole view per key would
// slow typing down, so such a view keeps the whole-pixel mask.
bool holdsTextInput(const QWidget* view)
{
    const QList<QWidget*> inside = view->findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(),
                       [](const QWidget* w) { return w->testAttribute(Qt::WA_InputMethodEnabled); });
}
} // namespace

View::View(View* parent)
    : QWidget(nullptr)
{
    ViewAccessible::install();
    setAttribute(Qt::WA_StyledBackground, false);
    if (parent)
        parent->addSubview(this);
}

View::View(const Rect& frame, View* parent)
    : View(parent)
{
    setFrame(frame);
}

View::~View() = default;

void View::setFrame(const Rect& frame)
{
    if (auto* animator = ViewAnimator::recording()) {
        auto& change = animator->changeFor(this);
        change.toFrame = frame;
        change.frameSet = true;
        frameRect = frame;
        return;
    }
    const bool resized = frame.width != frameRect.width || frame.height != frameRect.height;
    frameRect = frame;
    applyFrame(frame);
    if (resized)
        setNeedsLayout();
}

void View::applyFrame(const Rect& frame)
{
    // A scaled view covers its frame scaled about the centre.
    const double w = frame.width * std::abs(scaleX);
    const double h = frame.height * std::abs(scaleY);
    // A superview's bounds origin (a scroll offset) shifts what it shows.
    View* parent = superview();
    const Point shift = parent ? parent->bounds().origin() : Point{};
    const Rect shown{frame.midX() - w / 2 - shift.x, frame.midY() - h / 2 - shift.y, w, h};
    setGeometry(shown.toPixels());
    if (parent)
        parent->updateCornerMask(); // the child may have moved into or out of a rounded corner
}

bool View::subviewsReachRoundedCorners(double r) const
{
    // A subview counts when it covers the outer part of a corner, where the rounding cuts most.
    const double k = std::ceil(r / 2);
    const QRectF area(rect());
    const std::pair<Corner, QRectF> squares[] = {
        {Corner::TopLeft, {area.left(), area.top(), k, k}},
        {Corner::TopRight, {area.right() - k, area.top(), k, k}},
        {Corner::BottomLeft, {area.left(), area.bottom() - k, k, k}},
        {Corner::BottomRight, {area.right() - k, area.bottom() - k, k, k}}};
    for (const View* child : subviews()) {
        if (child->isHidden())
            continue;
        for (const auto& [corner, square] : squares)
            if (corners.testFlag(corner) && QRectF(child->geometry()).intersects(square))
                return true;
    }
    return false;
}

void View::updateCornerMask()
{
    // Most views round nothing that clips: no measuring at all.
    const double r = clips && radius > 0 ? std::min(radius * std::abs(scaleX), std::min(width(), height()) / 2.0) : 0;
    const bool cut = r > 0 && subviewsReachRoundedCorners(r);
    auto* rounding = dynamic_cast<RoundedClipEffect*>(graphicsEffect());
    // Another effect (a zoom) draws the view its own way; the mask still cuts it then.
    const bool otherEffect = graphicsEffect() && !rounding && !qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    const bool smooth = cut && !otherEffect && !holdsTextInput(this);
    if (smooth) {
        if (!rounding) {
            rounding = new RoundedClipEffect(this);
            setGraphicsEffect(rounding); // takes the place of a fading effect, and fades itself
        }
        rounding->setShape(r, corners);
        rounding->setOpacity(alphaValue);
    } else if (rounding) {
        setGraphicsEffect(nullptr);
        applyAlpha(alphaValue);
    }
    if (cut && !smooth) {
        cornerMasked = true;
        setMask(QRegion(roundedPath(QRectF(rect()), r, corners).toFillPolygon().toPolygon()));
    } else if (cornerMasked) {
        cornerMasked = false;
        clearMask();
    }
}

void View::applyGeometry() { applyFrame(frameRect); }

void View::boundsOriginDidChange()
{
    for (View* child : subviews())
        child->applyGeometry();
}

void View::setCenter(Point c) { setFrame({c.x - frameRect.width / 2, c.y - frameRect.height / 2, frameRect.width, frameRect.height}); }

void View::setBackgroundColor(const QColor& color)
{
    background = color;
    update();
}

void View::setViewHidden(bool hidden)
{
    hiddenFlag = hidden;
    if (parentWidget()) {
        setVisible(!hidden);
        if (View* parent = superview())
            parent->updateCornerMask();
        return;
    }
    // Without a superview a widget would become a window of its own; only a Window is one. Any
    // other view shows once it is added to a superview.
    if (!hidden && !qobject_cast<Window*>(this)) {
        qCWarning(lcKit) << "a view without a superview was made visible; it stays off screen:"
                         << metaObject()->className() << objectName();
        return;
    }
    setVisible(!hidden);
}

void View::setAlpha(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (auto* animator = ViewAnimator::recording()) {
        auto& change = animator->changeFor(this);
        change.toAlpha = alpha;
        change.alphaSet = true;
        alphaValue = alpha;
        return;
    }
    alphaValue = alpha;
    applyAlpha(alpha);
}

void View::applyAlpha(double alpha)
{
    if (auto* rounding = dynamic_cast<RoundedClipEffect*>(graphicsEffect())) {
        rounding->setOpacity(alpha);
        return;
    }
    if (alpha >= 1.0) {
        if (graphicsEffect())
            setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

void View::setClipsToBounds(bool clip)
{
    clips = clip;
    updateCornerMask();
    update();
}

void View::setCornerRadius(double cornerRadius)
{
    radius = cornerRadius;
    updateCornerMask();
    update();
}

void View::setMaskedCorners(Corners maskedCorners)
{
    corners = maskedCorners;
    updateCornerMask();
    update();
}

void View::setBorder(double width, const QColor& color)
{
    borderWidth = width;
    borderColor = color;
    update();
}

View* View::viewWithTag(int tag)
{
    if (tagValue == tag)
        return this;
    for (View* child : subviews())
        if (View* found = child->viewWithTag(tag))
            return found;
    return nullptr;
}

void View::addGestureRecognizer(GestureRecognizer* recognizer)
{
    if (recognizer)
        recognizer->attachTo(this);
}

void View::setUserInteractionEnabled(bool enabled)
{
    interaction = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void View::addSubview(View* view)
{
    if (!view || view == this)
        return;
    if (view->parentWidget() != this) {
        if (View* old = view->superview())
            old->forgetSubview(view);
        view->setParent(this);
    } else {
        forgetSubview(view);
    }
    stack.emplace_back(view);
    view->raise();
    view->applyGeometry();
    view->setVisible(!view->hiddenFlag);
    updateCornerMask();
}

void View::insertSubview(View* view, int index)
{
    addSubview(view);
    const std::vector<View*> current = subviews();
    if (index < 0 || index >= int(current.size()) - 1)
        return;
    View* above = current[size_t(index)];
    forgetSubview(view);
    auto at = std::find(stack.begin(), stack.end(), above);
    stack.insert(at, QPointer<View>(view));
    view->stackUnder(above);
}

void View::insertSubviewBelow(View* view, View* sibling)
{
    const std::vector<View*> current = subviews();
    const auto it = std::find(current.begin(), current.end(), sibling);
    if (it == current.end()) {
        addSubview(view);
        return;
    }
    insertSubview(view, int(it - current.begin()));
}

void View::bringSubviewToFront(View* view)
{
    if (!view || view->superview() != this)
        return;
    forgetSubview(view);
    stack.emplace_back(view);
    view->raise();
}

void View::sendSubviewToBack(View* view)
{
    if (!view || view->superview() != this)
        return;
    forgetSubview(view);
    stack.insert(stack.begin(), QPointer<View>(view));
    view->lower();
}

void View::removeFromSuperview()
{
    View* parent = superview();
    if (!parent)
        return;
    parent->forgetSubview(this);
    hide();
    setParent(nullptr);
}

View* View::superview() const { return qobject_cast<View*>(parentWidget()); }

std::vector<View*> View::subviews() const
{
    std::vector<View*> views;
    views.reserve(stack.size());
    for (const auto& view : stack)
        if (view && view->parentWidget() == this)
            views.push_back(view.data());
    return views;
}

void View::forgetSubview(QObject* child)
{
    stack.erase(std::remove_if(stack.begin(), stack.end(),
                               [child](const QPointer<View>& v) { return !v || v.data() == child; }),
                stack.end());
}

Size View::sizeThatFits(Size) const { return frameRect.size(); }

void View::sizeToFit()
{
    const Size fitting = sizeThatFits({frameRect.width, frameRect.height});
    setFrame({frameRect.x, frameRect.y, fitting.width, fitting.height});
}

Point View::convertPoint(Point point, const View* to) const
{
    const QPointF global = mapToGlobal(point.toQt());
    const QPointF local = to ? to->mapFromGlobal(global) : global;
    return {local.x(), local.y()};
}

void View::setNeedsLayout()
{
    if (layoutPending)
        return;
    layoutPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A hidden view is laid out when it is shown (the Show event), not before.
            if (isVisibleTo(window()))
                layoutIfNeeded();
        },
        Qt::QueuedConnection);
}

void View::layoutIfNeeded()
{
    if (!layoutPending)
        return;
    layoutPending = false;
    layoutSubviews();
}

void View::setTransform(double sx, double sy, double degrees)
{
    if (auto* animator = ViewAnimator::recording()) {
        auto& change = animator->changeFor(this);
        change.toSx = sx;
        change.toSy = sy;
        change.toRot = degrees;
        change.transformSet = true;
        scaleX = sx;
        scaleY = sy;
        rotation = degrees;
        return;
    }
    applyTransformValues(sx, sy, degrees);
    applyGeometry();
}

void View::applyTransformValues(double sx, double sy, double degrees)
{
    scaleX = sx;
    scaleY = sy;
    rotation = degrees;
    update();
}

void View::applyTransform(QPainter& painter) const
{
    if (rotation == 0)
        return;
    const QPointF c = rect().center();
    painter.translate(c);
    painter.rotate(rotation);
    painter.translate(-c);
}

void View::paintEvent(QPaintEvent*)
{
    if (background.alpha() == 0 && borderWidth <= 0)
        return;
    QPainter painter(this);
    // Most views are plain rectangles: a fill, far cheaper than a path through the rasteriser.
    if (radius <= 0 && borderWidth <= 0 && rotation == 0) {
        painter.fillRect(rect(), background);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, radius > 0);
    applyTransform(painter);
    const QRectF area = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    const double r = std::min(radius * std::abs(scaleX), std::min(area.width(), area.height()) / 2);
    const QPainterPath path = roundedPath(area, r, corners);
    painter.fillPath(path, background);
    if (borderWidth > 0) {
        painter.setPen(QPen(borderColor, borderWidth));
        painter.drawPath(path);
    }
}

void View::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateCornerMask();
    setNeedsLayout();
}

bool View::event(QEvent* event)
{
    if (event->type() == QEvent::ChildRemoved) {
        forgetSubview(static_cast<QChildEvent*>(event)->child());
        updateCornerMask();
    }
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        layoutIfNeeded();
    return QWidget::event(event);
}

void View::animate(double duration, const std::function<void()>& changes, const std::function<void(bool)>& completion)
{
    ViewAnimator animator;
    ViewAnimator* outer = ViewAnimator::recording();
    ViewAnimator::recording() = animationsOn() && duration > 0 ? &animator : nullptr;
    if (changes)
        changes();
    ViewAnimator::recording() = outer;

    auto finish = [completion] {
        if (completion)
            completion(true);
    };
    if (animator.changes.empty()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), finish, Qt::QueuedConnection);
        return;
    }
    auto* animation = new QVariantAnimation(QCoreApplication::instance());
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(duration * 1000));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    auto records = std::make_shared<std::vector<ViewAnimator::Change>>(std::move(animator.changes));
    ViewAnimator::step(*records, 0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [records](const QVariant& value) { ViewAnimator::step(*records, value.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, animation, [records, finish] {
        ViewAnimator::step(*records, 1);
        for (const auto& c : *records)
            if (c.view && c.frameSet && (c.fromFrame.width != c.toFrame.width || c.fromFrame.height != c.toFrame.height))
                c.view->setNeedsLayout();
        finish();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void View::setAnimationsEnabled(bool enabled) { animationsOn() = enabled; }

bool View::animationsEnabled() { return animationsOn(); }

} // namespace kit
