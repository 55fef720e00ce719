/*
 * Shows one child controller at a time under a tab bar that is built on first use. Each child
 * added becomes a tab, and choosing a tab, from the bar or from code, goes through
 * setSelectedIndex. That method swaps the content view and, while the controller is on screen,
 * wraps the swap in appearance transitions. The selected child's view is only inserted once the
 * root view is loaded and appearing, so viewWillAppear and setSelectedIndex both end in
 * showSelected.
 */
#include "kit/ui/TabBarController.h"

#include "kit/core/ScreenProfile.h"

namespace kit {

TabBarController::TabBarController(QObject* parent)
    : ViewController(parent)
{
}

TabBarController::~TabBarController() = default;

void TabBarController::loadView()
{
    // The root view takes the screen profile's size. The bar is created here if
    // addChildViewController has not already done so, and it is placed according to barHidden,
    // which setTabBarHidden may have set before the view loaded.
    const auto& screen = ScreenProfile::current();
    setView(new View(Rect{0, 0, screen.width, screen.height}));
    view()->addSubview(tabBar());
    bar->setFrame(barFrame(barHidden));
}

void TabBarController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The base call comes first, since showSelected does nothing unless isAppearing reports true.
    showSelected();
}

TabBar* TabBarController::tabBar()
{
    if (!bar) {
        bar = new TabBar;
        // Taps in the bar come back through setSelectedIndex, so selection from the bar and from
        // code share one path.
        bar->setOnSelect([this](int index) { setSelectedIndex(index); });
        // When the bar is first asked for after the view has loaded, it is added and placed here
        // instead of in loadView.
        if (isViewLoaded()) {
            view()->addSubview(bar);
            bar->setFrame(barFrame(barHidden));
        }
    }
    return bar;
}

Rect TabBarController::barFrame(bool hidden) const
{
    const auto& screen = ScreenProfile::current();
    // Sizes follow the bar's superview once it has one; before that the screen size is used.
    const double w = bar && bar->superview() ? bar->superview()->frame().width : screen.width;
    const double h = bar && bar->superview() ? bar->superview()->frame().height : screen.height;
    const double bottom = screen.hasWindowScene ? screen.bottomInset : 0;
    const double height = TabBar::kBarHeight + bottom;
    // Example: a superview 812 high with a bottom inset of 34 gives a bar 83 high at y 729;
    // hidden, the bar sits at y 812, just below the bottom edge.
    return {0, hidden ? h : h - height, w, height};
}

void TabBarController::addChildViewController(ViewController* child)
{
    ViewController::addChildViewController(child);
    // The item list is rebuilt from every child each time, so the bar's items match
    // childViewControllers in order.
    std::vector<TabBarItem*> items;
    for (ViewController* c : childViewControllers())
        items.push_back(c->tabBarItem());
    tabBar()->setItems(items);
    // The first child added becomes the selection; later additions keep the current one.
    if (selected < 0)
        setSelectedIndex(0);
}

void TabBarController::setViewControllers(const std::vector<ViewController*>& controllers)
{
    // Controllers are appended to any children already present; nothing is removed.
    for (ViewController* c : controllers)
        addChildViewController(c);
}

ViewController* TabBarController::selectedViewController() const
{
    const auto list = childViewControllers();
    return selected >= 0 && selected < int(list.size()) ? list[size_t(selected)] : nullptr;
}

std::vector<ViewController*> TabBarController::childrenForAppearance() const
{
    // Only the selected child receives forwarded appearance calls.
    ViewController* shown = selectedViewController();
    return shown ? std::vector<ViewController*>{shown} : std::vector<ViewController*>{};
}

void TabBarController::setSelectedIndex(int index)
{
    const auto list = childViewControllers();
    // selected is updated before the bar is told, so a callback from the bar into this method
    // stops at the equality check.
    if (index < 0 || index >= int(list.size()) || index == selected)
        return;
    ViewController* old = selectedViewController();
    const bool appeared = isAppeared();
    // Order: the old child begins to disappear, the new one begins to appear, the views are
    // swapped, and only then do both transitions end. Off screen, no transitions are sent.
    if (appeared && old)
        old->beginAppearanceTransition(false, false);
    selected = index;
    tabBar()->setSelectedIndex(index);
    if (appeared)
        list[size_t(index)]->beginAppearanceTransition(true, false);
    // The old view is detached only if it is loaded, so leaving a tab never makes it load its
    // view.
    if (old && old->isViewLoaded())
        old->view()->removeFromSuperview();
    showSelected();
    if (appeared) {
        if (old)
            old->endAppearanceTransition();
        list[size_t(index)]->endAppearanceTransition();
    }
}

void TabBarController::showSelected()
{
    ViewController* shown = selectedViewController();
    // Returning here until the root view is loaded and appearing keeps shown->view() from being
    // reached any earlier.
    if (!isViewLoaded() || !shown || !isAppearing())
        return;
    View* content = shown->view();
    // The content goes below the bar so the bar stays on top, and it fills the whole root view,
    // including the area under the bar.
    view()->insertSubviewBelow(content, bar);
    content->setFrame(view()->bounds());
}

void TabBarController::setTabBarHidden(bool hidden, bool animated)
{
    if (hidden == barHidden)
        return;
    // barHidden is recorded even before the view loads, so that loadView places the bar to match;
    // without animation the frame is applied with a zero duration.
    barHidden = hidden;
    if (!isViewLoaded())
        return;
    View::animate(animated ? kTransitionSeconds : 0, [this, hidden] { bar->setFrame(barFrame(hidden)); });
}

} // namespace kit
