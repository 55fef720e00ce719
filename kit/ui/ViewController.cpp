/*
 * Implements a screen controller's view loading, the tree of parent and child controllers,
 * full-screen presentation and the appearance state machine. Appearance moves Disappeared,
 * Appearing, Appeared, Disappearing through beginAppearanceTransition and endAppearanceTransition.
 * These fire the will and did hooks and pass into childrenForAppearance. Windows reach controllers
 * only through installInWindow, hooked in on the first construction, which swaps root controllers
 * and runs their transitions. Presenting slides the new view over the host and closes both
 * transitions in the animation's completion; dismissing reverses it and deletes the presented
 * controller later.
 */
#include "kit/ui/ViewController.h"

#include "kit/ui/NavigationController.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/ScreenProfile.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit {

namespace {
// Slide duration in seconds for animated present and dismiss; a non-animated one passes 0.
constexpr double kPresentSeconds = 0.3;
} // namespace

ViewController::ViewController(QObject* parent)
    : QObject(parent)
    , navItem(new NavigationItem(this))
    , tabItem(new TabBarItem(this))
{
    // Windows know controllers only through this hook.
    static const bool installed = [] {
        // Registered once through the function-local static, however many controllers are made.
        Window::setRootInstaller(&ViewController::installInWindow);
        return true;
    }();
    (void)installed;
}

ViewController::~ViewController()
{
    if (parentController)
        parentController->forgetChild(this);
    // Deleting the view moves focus and posts; what remains of this controller hears none of it.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Children go first, each with its view: their views lie inside this one, and a child left
    // alive past it would still hear the keyboard and reach into a deleted tree. They must not
    // call back.
    const auto owned = children;
    // Parents are cleared first so each child's destructor skips forgetChild on this
    // half-destroyed controller; the loop walks a copy, not the member vector.
    for (const auto& child : owned)
        if (child)
            child->parentController = nullptr;
    // Deleting children here also takes them out of this object's QObject children, so QObject's
    // destructor does not delete them a second time.
    for (const auto& child : owned)
        delete child.data();
    // The view goes last, after the child views inside it are gone; a view already deleted
    // elsewhere leaves a null QPointer, and deleting null does nothing.
    delete loadedView.data();
}

View* ViewController::view()
{
    // A loadView override that sets no view still gets a plain View, so viewDidLoad runs with a
    // view in place. If the view is later deleted elsewhere, the QPointer clears and the next call
    // loads again.
    if (!loadedView) {
        loadView();
        if (!loadedView)
            setView(new View);
        viewDidLoad();
    }
    return loadedView;
}

void ViewController::loadView()
{
    const auto& screen = ScreenProfile::current();
    // The default view is sized to the current screen profile, at origin 0,0.
    setView(new View(Rect{0, 0, screen.width, screen.height}));
}

void ViewController::setView(View* view) { loadedView = view; }

void ViewController::setTitle(const QString& title)
{
    titleText = title;
    navItem->setTitle(title);
    tabItem->setTitle(title);
}

std::vector<ViewController*> ViewController::childViewControllers() const
{
    std::vector<ViewController*> list;
    // Children deleted outside this tree leave null QPointers, which are skipped.
    for (const auto& child : children)
        if (child)
            list.push_back(child);
    return list;
}

void ViewController::addChildViewController(ViewController* child)
{
    // Ignores null, self and a child already here, so no entry is duplicated. A child under
    // another controller is detached from it first, then QObject-reparented so this controller
    // owns it.
    if (!child || child == this || child->parentController == this)
        return;
    child->removeFromParentViewController();
    child->parentController = this;
    child->setParent(this);
    children.emplace_back(child);
}

void ViewController::removeFromParentViewController()
{
    if (!parentController)
        return;
    // Only the bookkeeping is undone; the QObject parent stays, so the former parent still deletes
    // this controller with itself.
    parentController->forgetChild(this);
    parentController = nullptr;
}

void ViewController::forgetChild(ViewController* child)
{
    // Also prunes entries whose controller was already deleted.
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [child](const QPointer<ViewController>& c) { return !c || c == child; }),
                   children.end());
}

NavigationController* ViewController::navigationController() const
{
    for (ViewController* c = parentController; c; c = c->parentController)
        if (auto* nav = qobject_cast<NavigationController*>(c))
            return nav;
    // Only a root controller that is presented falls back to its presenter's navigation
    // controller; tabBarController has no such fallback.
    return presenting && !parentController ? presenting->navigationController() : nullptr;
}

TabBarController* ViewController::tabBarController() const
{
    for (ViewController* c = parentController; c; c = c->parentController)
        if (auto* tabs = qobject_cast<TabBarController*>(c))
            return tabs;
    return nullptr;
}

std::vector<ViewController*> ViewController::childrenForAppearance() const { return childViewControllers(); }

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    // A second call in the same direction is ignored, so viewWillAppear is not sent twice.
    // Reversing a transition midway is allowed, for example disappearing while still Appearing.
    if (appearing && (state == Appearance::Appearing || state == Appearance::Appeared))
        return;
    if (!appearing && (state == Appearance::Disappearing || state == Appearance::Disappeared))
        return;
    // The view is loaded before any hook runs, so the will-hooks can use it.
    loadViewIfNeeded();
    transitionAnimated = animated;
    state = appearing ? Appearance::Appearing : Appearance::Disappearing;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    // Children begin after this controller's own hook, so parents hear viewWillAppear before their
    // children.
    for (ViewController* child : childrenForAppearance())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    // Only a pending transition completes. Ending from Appeared or Disappeared does nothing and
    // does not reach the children.
    if (state == Appearance::Appearing) {
        state = Appearance::Appeared;
        viewDidAppear(transitionAnimated);
    } else if (state == Appearance::Disappearing) {
        state = Appearance::Disappeared;
        viewDidDisappear(transitionAnimated);
    } else {
        return;
    }
    for (ViewController* child : childrenForAppearance())
        child->endAppearanceTransition();
}

void ViewController::installInWindow(Window* window, ViewController* previous, ViewController* current)
{
    // The outgoing root gets a full disappear cycle only if its view was ever loaded. Installing
    // the same controller again skips this, so it stays on screen.
    if (previous && previous != current && previous->isViewLoaded()) {
        previous->beginAppearanceTransition(false, false);
        previous->view()->removeFromSuperview();
        previous->endAppearanceTransition();
    }
    if (!current)
        return;
    View* view = current->view();
    // The frame is set before the view is added, so it arrives at the window's size. Appearance
    // begins and ends at once because there is no animation.
    view->setFrame(window->bounds());
    window->addSubview(view);
    current->beginAppearanceTransition(true, false);
    current->endAppearanceTransition();
}

void ViewController::presentViewController(ViewController* controller, bool animated, std::function<void()> completion)
{
    // Only one presentation at a time: a null controller, this controller itself, or any call
    // while something is already presented is ignored.
    if (!controller || presented || controller == this)
        return;
    // Presents over the top-level window when that window is a View, otherwise over this
    // controller's own view.
    auto* host = qobject_cast<View*>(view()->window());
    if (!host)
        host = view();
    presented = controller;
    controller->presenting = this;
    // The presenter becomes the QObject owner of what it presents.
    controller->setParent(this);
    View* shown = controller->view();
    const Rect bounds = host->bounds();
    controller->beginAppearanceTransition(true, animated);
    beginAppearanceTransition(false, animated);
    host->addSubview(shown);
    // When animated, the view starts one host height below the top and slides up. For a host 844
    // high, it starts at y 844 and ends at 0.
    shown->setFrame({0, animated ? bounds.height : 0, bounds.width, bounds.height});
    QPointer<ViewController> self(this);
    QPointer<ViewController> target(controller);
    // Completion ends the presented controller's appearance before the presenter's disappearance;
    // the QPointers skip either one if it was deleted in the meantime.
    View::animate(animated ? kPresentSeconds : 0, [shown, bounds] { shown->setFrame({0, 0, bounds.width, bounds.height}); },
                  [self, target, completion](bool) {
                      if (target)
                          target->endAppearanceTransition();
                      if (self)
                          self->endAppearanceTransition();
                      if (completion)
                          completion();
                  });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    // A controller that presents nothing forwards the call to its presenter, which dismisses it.
    if (!presented) {
        if (presenting)
            presenting->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    QPointer<ViewController> controller = presented.data();
    // Cleared before animating, so a new presentation can start while this one slides out.
    presented = nullptr;
    controller->beginAppearanceTransition(false, animated);
    beginAppearanceTransition(true, animated);
    View* shown = controller->view();
    const Rect f = shown->frame();
    QPointer<ViewController> self(this);
    // Slides down to y equal to the view's own height. With height 844 it ends at y 844, just
    // below a host of the same height.
    View::animate(animated ? kPresentSeconds : 0, [shown, f] { shown->setFrame({f.x, f.height, f.width, f.height}); },
                  [self, controller, completion](bool) {
                      // Teardown waits for completion. The view leaves the host, the controller
                      // finishes disappearing, and deleteLater removes it on a later loop turn.
                      if (controller) {
                          controller->view()->removeFromSuperview();
                          controller->endAppearanceTransition();
                          controller->presenting = nullptr;
                          controller->deleteLater();
                      }
                      if (self)
                          self->endAppearanceTransition();
                      if (completion)
                          completion();
                  });
}

} // namespace kit
