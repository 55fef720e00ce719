#pragma once
#include "kit/ui/NavigationController.h"

// The navigation controller of every tab: an opaque black bar with white titles. Every screen
// pushed beyond the root hides the tab bar and gets the back item "fanhui"; the back gesture
// works only beyond the root. Every push is animated.
class QVNavigationController : public kit::NavigationController, private kit::InteractivePopGestureDelegate {
    Q_OBJECT
public:
    explicit QVNavigationController(kit::ViewController* rootViewController = nullptr, QObject* parent = nullptr);

    void pushViewController(kit::ViewController* viewController, bool animated) override;

protected:
    void viewDidLoad() override;
    virtual void setUpBarAppearance();

private:
    bool gestureRecognizerShouldBegin(kit::NavigationController* navigation) override;
};
