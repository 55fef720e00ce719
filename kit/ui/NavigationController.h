#pragma once
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ViewController.h"

namespace kit {

class NavigationController;

// Decides whether a drag from the left edge may start popping the top screen.
class InteractivePopGestureDelegate {
public:
    virtual ~InteractivePopGestureDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(NavigationController* navigation) = 0;
};

// A stack of screens under a navigation bar. Push slides the new screen in from the right, pop
// slides it out; a drag from the left edge pops interactively. With an opaque bar the top
// screen's view starts below the bar, otherwise under it. While any screen of the stack hides
// the bottom bar, the tab bar controller above hides its tab bar.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    static constexpr double kTransitionSeconds = 0.35;
    static constexpr double kEdgeWidth = 20;

    explicit NavigationController(ViewController* root = nullptr, QObject* parent = nullptr);
    ~NavigationController() override;

    virtual void pushViewController(ViewController* controller, bool animated);
    // The popped controller is deleted once its transition has ended.
    virtual ViewController* popViewControllerAnimated(bool animated);
    void popToRootViewControllerAnimated(bool animated);
    [[nodiscard]] std::vector<ViewController*> viewControllers() const;
    [[nodiscard]] ViewController* topViewController() const;
    // As on the platform, a navigation controller's tab is its root screen's item.
    [[nodiscard]] TabBarItem* tabBarItem() const override;

    [[nodiscard]] NavigationBar* navigationBar();
    [[nodiscard]] bool isNavigationBarHidden() const { return barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated);

    // Without a delegate the gesture begins whenever there is a screen to go back to.
    void setInteractivePopGestureDelegate(InteractivePopGestureDelegate* delegate) { popDelegate = delegate; }
    [[nodiscard]] InteractivePopGestureDelegate* interactivePopGestureDelegate() const { return popDelegate; }
    [[nodiscard]] bool interactivePopShouldBegin();

protected:
    void loadView() override;
    [[nodiscard]] std::vector<ViewController*> childrenForAppearance() const override;

private:
    friend class EdgePanArea;
    [[nodiscard]] Rect childFrame() const;
    [[nodiscard]] Rect barFrame(bool hidden) const;
    void updateBar();
    void updateTabBar(bool animated);
    void layoutStack();
    void placeTopScreen();
    void edgeDragMoved(double dx);
    void edgeDragEnded(double dx);

    std::vector<QPointer<ViewController>> stack;
    NavigationBar* bar = nullptr;
    View* edge = nullptr;
    bool barHidden = false;
    bool edgeDragging = false;
    InteractivePopGestureDelegate* popDelegate = nullptr;
};

} // namespace kit
