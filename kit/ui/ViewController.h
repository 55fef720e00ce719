#pragma once
#include "kit/ui/NavigationItem.h"
#include "kit/ui/TabBarItem.h"
#include "kit/ui/View.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

namespace kit {

class NavigationController;
class TabBarController;
class Window;

// A screen: owns its view (made on first use by loadView, then viewDidLoad) and hears when it
// appears and disappears. Containers (navigation, tab bar) hold their screens as children and
// pass appearance on to the one they show. Controllers are owned through QObject parents: a
// child or presented controller belongs to its parent or presenter.
class ViewController : public QObject {
    Q_OBJECT
public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    // Loads the view on first use.
    [[nodiscard]] View* view();
    [[nodiscard]] bool isViewLoaded() const { return loadedView != nullptr; }
    void loadViewIfNeeded() { (void)view(); }

    [[nodiscard]] QString title() const { return titleText; }
    // Also the navigation item's and the tab-bar item's title.
    void setTitle(const QString& title);
    [[nodiscard]] NavigationItem* navigationItem() const { return navItem; }
    // What a tab bar shows for this controller.
    [[nodiscard]] virtual TabBarItem* tabBarItem() const { return tabItem; }
    [[nodiscard]] bool hidesBottomBarWhenPushed() const { return hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBar = hides; }

    [[nodiscard]] ViewController* parentViewController() const { return parentController; }
    [[nodiscard]] std::vector<ViewController*> childViewControllers() const;
    virtual void addChildViewController(ViewController* child);
    void removeFromParentViewController();
    // The nearest container of that kind among the ancestors (this one included for itself).
    [[nodiscard]] NavigationController* navigationController() const;
    [[nodiscard]] TabBarController* tabBarController() const;

    // Full-screen presentation over the window, sliding up when animated.
    void presentViewController(ViewController* controller, bool animated, std::function<void()> completion = {});
    // Dismisses what this controller presented, or this controller when it is presented.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    [[nodiscard]] ViewController* presentedViewController() const { return presented; }
    [[nodiscard]] ViewController* presentingViewController() const { return presenting; }

    // Appearance as the platform reports it: will... now, did... at the end. Windows and
    // containers call these; they pass on to childrenForAppearance().
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    [[nodiscard]] bool isAppeared() const { return state == Appearance::Appeared; }
    // Appeared, or on its way there.
    [[nodiscard]] bool isAppearing() const { return state == Appearance::Appearing || isAppeared(); }

protected:
    virtual void loadView();
    void setView(View* view);
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // The children whose appearance follows this controller's (all of them by default).
    [[nodiscard]] virtual std::vector<ViewController*> childrenForAppearance() const;
    // For containers taking a child out without the base's bookkeeping of children.
    void forgetChild(ViewController* child);

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    static void installInWindow(Window* window, ViewController* previous, ViewController* current);

    QPointer<View> loadedView;
    QString titleText;
    NavigationItem* navItem = nullptr;
    TabBarItem* tabItem = nullptr;
    bool hidesBottomBar = false;
    ViewController* parentController = nullptr;
    std::vector<QPointer<ViewController>> children;
    QPointer<ViewController> presented;
    QPointer<ViewController> presenting;
    Appearance state = Appearance::Disappeared;
    bool transitionAnimated = false;
};

} // namespace kit
