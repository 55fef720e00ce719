#pragma once
#include "kit/ui/TabBar.h"
#include "kit/ui/ViewController.h"

namespace kit {

// Tabs of screens: every child added becomes a tab (its tabBarItem), the selected one is shown
// full screen under the tab bar (B + 49 points high at the bottom, B the bottom inset). A tab's
// view is loaded when the tab is first shown on screen, not when it is added or selected before
// the tabs appear. Subclasses that override viewWillAppear call this one.
class TabBarController : public ViewController {
    Q_OBJECT
public:
    static constexpr double kTransitionSeconds = 0.35;

    explicit TabBarController(QObject* parent = nullptr);
    ~TabBarController() override;

    void addChildViewController(ViewController* child) override;
    void setViewControllers(const std::vector<ViewController*>& controllers);
    [[nodiscard]] std::vector<ViewController*> viewControllers() const { return childViewControllers(); }

    [[nodiscard]] TabBar* tabBar();
    [[nodiscard]] int selectedIndex() const { return selected; }
    void setSelectedIndex(int index);
    [[nodiscard]] ViewController* selectedViewController() const;

    // Navigation controllers hide the bar while a pushed screen asks for it.
    [[nodiscard]] bool isTabBarHidden() const { return barHidden; }
    void setTabBarHidden(bool hidden, bool animated);

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    [[nodiscard]] std::vector<ViewController*> childrenForAppearance() const override;

private:
    [[nodiscard]] Rect barFrame(bool hidden) const;
    void showSelected();

    TabBar* bar = nullptr;
    int selected = -1;
    bool barHidden = false;
};

} // namespace kit
