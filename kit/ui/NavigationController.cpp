/*
 * Keeps a stack of child controllers, as QPointers, under a navigation bar. The root view holds
 * the top screen's view, the EdgePanArea strip above it and the bar above both. Push and pop
 * change the stack first, open the appearance transitions, update the bar and tab bar, then
 * animate frames; the completion handlers detach the screen that left, and on a pop remove and
 * delete it. The strip passes drag distances to edgeDragMoved and edgeDragEnded, which move the
 * top and underlying views by hand and then either pop or slide back. childFrame decides where the
 * top screen sits from the bar's translucency and hidden state, and placeTopScreen applies it
 * again when either changes.
 */
#include "kit/ui/NavigationController.h"

#include "kit/core/ScreenProfile.h"
#include "kit/ui/TabBarController.h"

#include <QMouseEvent>
#include <algorithm>

namespace kit {

namespace {
// For a width of 390 the screen underneath waits at x -117.
constexpr double kParallax = 0.3;    // the screen underneath moves a third as far
constexpr double kBarSeconds = 0.25;
} // namespace

// The strip along the left edge that starts the interactive pop.
class EdgePanArea final : public View {
public:
    explicit EdgePanArea(NavigationController* owner)
        : navigation(owner)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // An ignored press goes on to whatever is under the strip, so no drag starts without the
        // left button or while the gesture may not begin.
        if (event->button() != Qt::LeftButton || !navigation->interactivePopShouldBegin()) {
            event->ignore();
            return;
        }
        // Distances are measured from the press point; a drag to the left of it counts as 0.
        start = event->globalPosition().x();
        tracking = true;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (tracking)
            navigation->edgeDragMoved(std::max(0.0, event->globalPosition().x() - start));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!tracking)
            return;
        tracking = false;
        navigation->edgeDragEnded(std::max(0.0, event->globalPosition().x() - start));
    }

private:
    NavigationController* navigation;
    double start = 0;
    bool tracking = false;
};

NavigationController::NavigationController(ViewController* root, QObject* parent)
    : ViewController(parent)
{
    // Before the view loads, the push only records the root; layoutStack shows it once the view is
    // loaded.
    if (root)
        NavigationController::pushViewController(root, false);
}

NavigationController::~NavigationController() = default;

void NavigationController::loadView()
{
    const auto& screen = ScreenProfile::current();
    auto* root = new View(Rect{0, 0, screen.width, screen.height});
    setView(root);
    (void)navigationBar();
    edge = new EdgePanArea(this);
    root->addSubview(edge);
    root->addSubview(bar);
    layoutStack();
}

NavigationBar* NavigationController::navigationBar()
{
    if (!bar) {
        bar = new NavigationBar;
        // The status strip is counted only when the screen profile has a window scene.
        bar->setStatusBarHeight(ScreenProfile::current().hasWindowScene ? ScreenProfile::current().statusBarHeight : 0);
        // A bar made opaque after the view loaded (in viewDidLoad, typically) moves the screen down.
        connect(bar, &NavigationBar::translucentChanged, this, [this] { placeTopScreen(); });
        if (isViewLoaded())
            view()->addSubview(bar);
    }
    return bar;
}

std::vector<ViewController*> NavigationController::viewControllers() const
{
    std::vector<ViewController*> list;
    // Controllers already destroyed read as null and are skipped.
    for (const auto& c : stack)
        if (c)
            list.push_back(c);
    return list;
}

ViewController* NavigationController::topViewController() const
{
    const auto list = viewControllers();
    return list.empty() ? nullptr : list.back();
}

TabBarItem* NavigationController::tabBarItem() const
{
    const auto list = viewControllers();
    // With an empty stack the controller's own item is used.
    return list.empty() ? ViewController::tabBarItem() : list.front()->tabBarItem();
}

std::vector<ViewController*> NavigationController::childrenForAppearance() const
{
    ViewController* top = topViewController();
    // Only the top screen receives appearance calls forwarded through this controller.
    return top ? std::vector<ViewController*>{top} : std::vector<ViewController*>{};
}

bool NavigationController::interactivePopShouldBegin()
{
    if (popDelegate)
        return popDelegate->gestureRecognizerShouldBegin(this);
    // The root alone cannot be popped, so at least two screens are needed.
    return viewControllers().size() > 1;
}

Rect NavigationController::barFrame(bool hidden) const
{
    // Before the view is loaded, the screen's width stands in for the view's.
    const double w = isViewLoaded() ? const_cast<NavigationController*>(this)->view()->frame().width : ScreenProfile::current().width;
    const double h = bar->statusBarHeight() + NavigationBar::kBarHeight;
    // A hidden bar sits its full height above the top; with a 47 status strip it is y -91, 91
    // high.
    return {0, hidden ? -h : 0, w, h};
}

Rect NavigationController::childFrame() const
{
    const Rect b = const_cast<NavigationController*>(this)->view()->bounds();
    // An opaque, shown bar pushes the screen down: for a height of 844 and a top of 91 the frame
    // is y 91, 753 high.
    if (barHidden || bar->isTranslucent())
        return {0, 0, b.width, b.height};
    const double top = bar->statusBarHeight() + NavigationBar::kBarHeight;
    return {0, top, b.width, b.height - top};
}

void NavigationController::layoutStack()
{
    if (!isViewLoaded())
        return;
    bar->setFrame(barFrame(barHidden));
    edge->setFrame({0, 0, kEdgeWidth, view()->frame().height});
    if (ViewController* top = topViewController()) {
        View* shown = top->view();
        // The screen goes below the strip so the strip keeps getting the edge drags.
        if (shown->superview() != view())
            view()->insertSubviewBelow(shown, edge);
        shown->setFrame(childFrame());
    }
    updateBar();
}

void NavigationController::updateBar()
{
    if (!bar)
        return;
    const auto list = viewControllers();
    ViewController* top = list.empty() ? nullptr : list.back();
    // The back action does nothing once this controller has been destroyed.
    QPointer<NavigationController> self(this);
    bar->showItem(top ? top->navigationItem() : nullptr, list.size() > 1 ? std::function<void()>([self] {
        if (self)
            self->popViewControllerAnimated(true);
    })
                                                                          : std::function<void()>());
}

void NavigationController::updateTabBar(bool animated)
{
    TabBarController* tabs = tabBarController();
    if (!tabs)
        return;
    const auto list = viewControllers();
    // The tab bar is hidden while any screen in the stack asks for it, not only the top one.
    tabs->setTabBarHidden(std::any_of(list.begin(), list.end(), [](ViewController* c) { return c->hidesBottomBarWhenPushed(); }), animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (hidden == barHidden)
        return;
    barHidden = hidden;
    // The new state is kept; layoutStack applies it when the view loads.
    if (!isViewLoaded())
        return;
    View::animate(animated ? kBarSeconds : 0, [this, hidden] {
        bar->setFrame(barFrame(hidden));
        // Placed in the same animation, so the screen moves together with the bar.
        placeTopScreen();
    });
}

// The top screen goes where the bar leaves room for it, unless a transition is moving it.
void NavigationController::placeTopScreen()
{
    ViewController* top = topViewController();
    if (!isViewLoaded() || !top || !top->isViewLoaded())
        return;
    View* shown = top->view();
    // A screen not at x 0 is being slid or dragged and is left where it is.
    if (shown->superview() == view() && shown->frame().x == 0)
        shown->setFrame(childFrame());
}

void NavigationController::pushViewController(ViewController* controller, bool animated)
{
    // A null controller, or one already in the stack, is ignored.
    if (!controller || std::find(stack.begin(), stack.end(), controller) != stack.end())
        return;
    ViewController* old = topViewController();
    addChildViewController(controller);
    stack.emplace_back(controller);
    if (!isViewLoaded())
        return;
    // Appearance transitions are opened only while this controller itself is on screen.
    const bool appeared = isAppeared();
    if (appeared) {
        if (old)
            old->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }
    updateBar();
    updateTabBar(animated);
    View* shown = controller->view();
    view()->insertSubviewBelow(shown, edge);
    const Rect final = childFrame();
    const bool slide = animated && old && View::animationsEnabled();
    // When sliding, the new screen starts one full width to the right.
    shown->setFrame(slide ? Rect{final.width, final.y, final.width, final.height} : final);
    QPointer<ViewController> leaving(old);
    QPointer<ViewController> arriving(controller);
    // With no slide the duration is 0; the screen that was on top moves to the parallax offset to
    // its left.
    View::animate(slide ? kTransitionSeconds : 0, [leaving, shown, final] {
        shown->setFrame(final);
        if (leaving) {
            const Rect f = leaving->view()->frame();
            leaving->view()->setFrame({-final.width * kParallax, f.y, f.width, f.height});
        }
    }, [leaving, arriving, appeared](bool) {
        if (leaving && leaving->isViewLoaded()) {
            // Whoever is on top by now stays; a screen pushed again in the meantime is not moved.
            if (leaving->navigationController() && leaving->navigationController()->topViewController() != leaving)
                leaving->view()->removeFromSuperview();
            if (appeared)
                leaving->endAppearanceTransition();
        }
        if (arriving && appeared)
            arriving->endAppearanceTransition();
    });
}

ViewController* NavigationController::popViewControllerAnimated(bool animated)
{
    const auto list = viewControllers();
    // The root is never popped, and nothing is popped before the view loads.
    if (list.size() < 2 || !isViewLoaded())
        return nullptr;
    ViewController* top = list.back();
    ViewController* below = list[list.size() - 2];
    // Popped before the animation, so updateBar and viewControllers already see the new top.
    stack.pop_back();
    const bool appeared = isAppeared();
    if (appeared) {
        top->beginAppearanceTransition(false, animated);
        below->beginAppearanceTransition(true, animated);
    }
    updateBar();
    updateTabBar(animated);
    View* under = below->view();
    const Rect final = childFrame();
    const bool slide = animated && View::animationsEnabled();
    // The underlying view was detached after the push; a drag may already have put it back, and
    // then it stays where the drag left it.
    if (under->superview() != view()) {
        view()->insertSubviewBelow(under, top->view());
        under->setFrame(slide ? Rect{-final.width * kParallax, final.y, final.width, final.height} : final);
    }
    View* leavingView = top->view();
    QPointer<ViewController> leaving(top);
    QPointer<ViewController> arriving(below);
    View::animate(slide ? kTransitionSeconds : 0, [leavingView, under, final] {
        under->setFrame(final);
        const Rect f = leavingView->frame();
        leavingView->setFrame({final.width, f.y, f.width, f.height});
    }, [leaving, arriving, appeared](bool) {
        if (leaving) {
            leaving->view()->removeFromSuperview();
            if (appeared)
                leaving->endAppearanceTransition();
            leaving->removeFromParentViewController();
            // Deleted later, after the completion; the QPointers keep any later callback off it.
            leaving->deleteLater();
        }
        if (arriving && appeared)
            arriving->endAppearanceTransition();
    });
    return top;
}

void NavigationController::popToRootViewControllerAnimated(bool animated)
{
    // Middle screens go without animation before one animated pop. For A, B, C, D, C and then B
    // are removed, and D is popped back to A.
    while (viewControllers().size() > 2) {
        ViewController* middle = stack[stack.size() - 2];
        stack.erase(stack.end() - 2);
        if (middle->isViewLoaded())
            middle->view()->removeFromSuperview();
        middle->removeFromParentViewController();
        middle->deleteLater();
    }
    popViewControllerAnimated(animated);
}

void NavigationController::edgeDragMoved(double dx)
{
    const auto list = viewControllers();
    if (list.size() < 2)
        return;
    ViewController* top = list.back();
    View* under = list[list.size() - 2]->view();
    const Rect final = childFrame();
    if (!edgeDragging) {
        edgeDragging = true;
        view()->insertSubviewBelow(under, top->view());
        under->setFrame({-final.width * kParallax, final.y, final.width, final.height});
    }
    const Rect f = top->view()->frame();
    top->view()->setFrame({dx, f.y, f.width, f.height});
    // The underlying screen moves from -0.3w at dx 0 to 0 at dx w; for w = 390 and dx = 195 it is
    // at -58.5.
    under->setOrigin({-final.width * kParallax * (1 - dx / final.width), under->frame().y});
}

void NavigationController::edgeDragEnded(double dx)
{
    if (!edgeDragging)
        return;
    edgeDragging = false;
    const auto list = viewControllers();
    const double w = view()->frame().width;
    // A drag beyond a third of the width pops; for w = 390 that means dx above 130.
    if (dx > w / 3) {
        popViewControllerAnimated(true);
        return;
    }
    // Not far enough: the top screen slides back and the one under it leaves again.
    ViewController* top = list.back();
    View* under = list[list.size() - 2]->view();
    View* shown = top->view();
    // Keeps the dragged frame's y and size while its x returns to 0.
    const Rect final = shown->frame();
    View::animate(kBarSeconds, [shown, under, final, w] {
        shown->setFrame({0, final.y, final.width, final.height});
        under->setOrigin({-w * kParallax, under->frame().y});
    }, [under](bool) { under->removeFromSuperview(); });
}

} // namespace kit
