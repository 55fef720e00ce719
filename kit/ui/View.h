#pragma once
#include "kit/core/Geometry.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace kit {

class GestureRecognizer;

// What a view is to assistive technology; each maps to a QAccessible role.
enum class AccessibilityRole { Container, StaticText, Button, Tab, TabList, List, ListItem };

// The platform's view on a QWidget. `frame` (floating-point points in the superview) is the source
// of truth and the widget's geometry follows it. Subviews are kept in stacking order, back to front.
//
// Differences from the phone: a widget always clips its subviews to its bounds, also without
// clipsToBounds (with it, rounded corners clip the subviews as well), and a view removed from its
// superview is hidden and parentless: whoever keeps a pointer to it owns it. A view without a
// superview is never a window of its own (only Window is): unhiding one is logged as a fault and it
// stays off screen until it is added to a superview.
class View : public QWidget {
    Q_OBJECT
public:
    // The corners that cornerRadius rounds (the platform's maskedCorners).
    enum class Corner { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8 };
    Q_DECLARE_FLAGS(Corners, Corner)
    static constexpr Corners kAllCorners = Corners::fromInt(0xF);

    explicit View(View* parent = nullptr);
    explicit View(const Rect& frame, View* parent = nullptr);
    ~View() override;

    [[nodiscard]] Rect frame() const { return frameRect; }
    virtual void setFrame(const Rect& frame);
    // Origin is the scroll offset for scrolling views, 0 otherwise.
    [[nodiscard]] virtual Rect bounds() const { return {0, 0, frameRect.width, frameRect.height}; }
    [[nodiscard]] Point center() const { return {frameRect.midX(), frameRect.midY()}; }
    void setCenter(Point center);
    void setOrigin(Point origin) { setFrame({origin.x, origin.y, frameRect.width, frameRect.height}); }
    void setSize(Size size) { setFrame({frameRect.x, frameRect.y, size.width, size.height}); }

    [[nodiscard]] QColor backgroundColor() const { return background; }
    void setBackgroundColor(const QColor& color);
    [[nodiscard]] bool isViewHidden() const { return hiddenFlag; }
    void setViewHidden(bool hidden);
    [[nodiscard]] double alpha() const { return alphaValue; }
    void setAlpha(double alpha);
    [[nodiscard]] bool clipsToBounds() const { return clips; }
    void setClipsToBounds(bool clip);
    [[nodiscard]] double cornerRadius() const { return radius; }
    void setCornerRadius(double cornerRadius);
    [[nodiscard]] Corners maskedCorners() const { return corners; }
    void setMaskedCorners(Corners maskedCorners);
    void setBorder(double width, const QColor& color);

    [[nodiscard]] int tag() const { return tagValue; }
    void setTag(int tag) { tagValue = tag; }
    // This view when it carries the tag, else the first descendant that does (depth first).
    [[nodiscard]] View* viewWithTag(int tag);

    // The view owns the recogniser from then on.
    void addGestureRecognizer(GestureRecognizer* recognizer);

    // A view that takes no touches hides itself and its subviews from hit testing.
    [[nodiscard]] bool isUserInteractionEnabled() const { return interaction; }
    void setUserInteractionEnabled(bool enabled);

    void addSubview(View* view);
    void insertSubview(View* view, int index);
    void insertSubviewBelow(View* view, View* sibling);
    void bringSubviewToFront(View* view);
    void sendSubviewToBack(View* view);
    void removeFromSuperview();
    [[nodiscard]] View* superview() const;
    [[nodiscard]] std::vector<View*> subviews() const;

    [[nodiscard]] virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    // Converts a point in this view to another view's coordinates (or the window's when null).
    [[nodiscard]] Point convertPoint(Point point, const View* to) const;

    void setNeedsLayout();
    void layoutIfNeeded();

    // Scale and rotation (degrees) about the centre, applied to this view's own painting and to
    // the geometry of its widget: a scaled view occupies its scaled frame.
    void setTransform(double scaleX, double scaleY, double rotationDegrees = 0);
    [[nodiscard]] double transformScaleX() const { return scaleX; }
    [[nodiscard]] double transformScaleY() const { return scaleY; }
    [[nodiscard]] double transformRotation() const { return rotation; }

    // Animates frame, alpha and transform changes made inside `changes`; `completion` (finished
    // flag) runs on the main loop afterwards. With animations disabled the changes apply at once.
    static void animate(double duration, const std::function<void()>& changes,
                        const std::function<void(bool)>& completion = {});
    static void setAnimationsEnabled(bool enabled);
    [[nodiscard]] static bool animationsEnabled();

    // What a screen reader (QAccessible, AT-SPI on the desktop) is told of the view, with no code
    // in the screens: its role, its name (the widget's accessibleName when set) and, for buttons
    // and tabs, what activating it does. Plain views are unnamed containers.
    [[nodiscard]] virtual AccessibilityRole accessibilityRole() const { return AccessibilityRole::Container; }
    [[nodiscard]] virtual QString accessibilityLabel() const { return accessibleName(); }
    [[nodiscard]] virtual bool isAccessibilitySelected() const { return false; }
    // Performs the default action (a button's press); false when the view has none.
    virtual bool accessibilityActivate() { return false; }

protected:
    virtual void layoutSubviews() {}
    // Re-places the subviews after bounds().origin changed (scrolling views).
    void boundsOriginDidChange();
    // Paints the background, rounded corners and border; subclasses paint over it.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    // Draws with this view's transform applied; for subclasses that paint content.
    void applyTransform(class QPainter& painter) const;

private:
    void applyGeometry();
    // A clipping view with rounded corners cuts what its subviews draw in those corners too. It
    // takes a widget mask for it only while a subview reaches into a corner: a mask's edge is not
    // smoothed, and the view's own rounded painting is.
    void updateCornerMask();
    [[nodiscard]] bool subviewsReachRoundedCorners(double r) const;
    void applyFrame(const Rect& frame);
    void applyAlpha(double alpha);
    void applyTransformValues(double sx, double sy, double degrees);
    void forgetSubview(QObject* child);
    friend class ViewAnimator;

    Rect frameRect;
    QColor background = Qt::transparent;
    QColor borderColor = Qt::transparent;
    double borderWidth = 0;
    double radius = 0;
    Corners corners = kAllCorners;
    double alphaValue = 1;
    double scaleX = 1;
    double scaleY = 1;
    double rotation = 0;
    int tagValue = 0;
    bool hiddenFlag = false;
    bool clips = false;
    bool interaction = true;
    bool layoutPending = false;
    bool cornerMasked = false;
    std::vector<QPointer<View>> stack;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(View::Corners)

} // namespace kit
