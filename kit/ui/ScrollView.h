#pragma once
#include "kit/ui/View.h"

#include <QPointer>
#include <functional>

class QVariantAnimation;
class QTimer;

namespace kit {

class ScrollView;

// The scroll callbacks; every one is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView*) {}
    virtual void scrollViewWillBeginDragging(ScrollView*) {}
    virtual void scrollViewDidEndDragging(ScrollView*, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView*) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView*) {}
};

// A view whose bounds origin is the content offset: subviews are placed in content coordinates
// and shown shifted by the offset. Scrolls with the wheel and with a mouse drag, also one that
// begins on a control or a shown text inside it (not on a text being edited); with paging it
// settles on whole pages (drag, wheel notch or arrow key). No bouncing and no momentum: the
// offset always stays inside the content (plus its insets).
class ScrollView : public View {
    Q_OBJECT
public:
    explicit ScrollView(View* parent = nullptr);
    explicit ScrollView(const Rect& frame, View* parent = nullptr);
    ~ScrollView() override;

    [[nodiscard]] Rect bounds() const override;

    [[nodiscard]] Size contentSize() const { return content; }
    void setContentSize(Size size);
    [[nodiscard]] Point contentOffset() const { return offset; }
    void setContentOffset(Point offset);
    void setContentOffset(Point offset, bool animated);
    [[nodiscard]] EdgeInsets contentInset() const { return inset; }
    void setContentInset(const EdgeInsets& insets);

    // The offsets the content can be scrolled between.
    [[nodiscard]] Point minimumContentOffset() const;
    [[nodiscard]] Point maximumContentOffset() const;

    [[nodiscard]] bool isScrollEnabled() const { return scrollEnabled; }
    void setScrollEnabled(bool enabled) { scrollEnabled = enabled; }
    [[nodiscard]] bool isPagingEnabled() const { return paging; }
    void setPagingEnabled(bool enabled);
    // Takes the keyboard, so the arrow keys turn a paging view's pages without a click first.
    bool becomeFirstResponder();
    [[nodiscard]] bool showsVerticalScrollIndicator() const { return showsVertical; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical = shows; }
    [[nodiscard]] bool showsHorizontalScrollIndicator() const { return showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal = shows; }
    // Kept for screens that set it; there is no bouncing here.
    void setBounces(bool bounces) { bounceFlag = bounces; }
    [[nodiscard]] bool bounces() const { return bounceFlag; }

    [[nodiscard]] bool isDragging() const { return dragging; }
    [[nodiscard]] bool isScrollAnimating() const;
    // True while an indicator is drawn (it fades shortly after scrolling stops).
    [[nodiscard]] bool isShowingScrollIndicator() const;

    void setDelegate(ScrollViewDelegate* delegate) { scrollDelegate = delegate; }
    [[nodiscard]] ScrollViewDelegate* delegate() const { return scrollDelegate; }

protected:
    // Called after every change of the offset, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}
    // A press and release without a drag, in content coordinates.
    virtual void tapAt(Point) {}
    // A press landed in the view; subclasses may show a highlight.
    virtual void pressAt(Point) {}
    virtual void pressCancelled() {}
    // Moves the offset without a scroll callback, keeping a drag under way in step; for content
    // that grew or shrank above what is shown.
    void shiftContentOffsetSilently(Point delta);
    void animateOffset(Point target, bool animated, const std::function<void()>& done);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class ContentDragWatcher;
    // A drag that began on content keeping the touch (a control, a text) becomes this view's.
    void takeOverDrag(QPointF globalStart, const QMouseEvent& move);

    [[nodiscard]] Point clamped(Point p) const;
    [[nodiscard]] Point pageAligned(Point p, int stepX, int stepY) const;
    [[nodiscard]] bool scrollsHorizontally() const;
    void applyOffset(Point p);
    void stopAnimation();
    void updateIndicators(bool flash);
    void settle(Point target);

    Size content;
    Point offset;
    EdgeInsets inset;
    bool scrollEnabled = true;
    bool paging = false;
    bool showsVertical = true;
    bool showsHorizontal = true;
    bool bounceFlag = true;

    bool pressed = false;
    bool dragging = false;
    bool grabbedDrag = false; // the mouse is grabbed for a drag taken over from content
    QPointF pressPos;
    Point pressOffset;
    double wheelAccumulated = 0;

    QPointer<QVariantAnimation> animation;
    ScrollViewDelegate* scrollDelegate = nullptr;
    QWidget* verticalIndicator = nullptr;
    QWidget* horizontalIndicator = nullptr;
    QTimer* indicatorFade = nullptr;
};

} // namespace kit
