/*
 * Builds the main tab bar when its view loads. It first sets the bar's colours and a backing
 * strip, then adds four tabs, each a screen wrapped in its own QVNavigationController, and finally
 * selects the chat tab at index 2. The order of the addChildController calls fixes each tab's
 * index, so kAIChatTab must follow it. Each tab's pictures are drawn in their own colours; only
 * the titles and the bar take the tints.
 */
#include "app/QVTabBarController.h"

#include "app/QVNavigationController.h"
#include "chat/QVMavroViewController.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "toolbox/QVToolboxViewController.h"
#include "user/QVUserViewController.h"
#include "writing/QVCategoryViewController.h"

#include "kit/ui/Image.h"
#include "kit/ui/TabBar.h"
#include "kit/core/UserDefaults.h"

namespace {
// Index 2 is the third tab added in setUpChildControllers, the QVMavroViewController.
constexpr int kAIChatTab = 2;
}

QVTabBarController::QVTabBarController() = default;

void QVTabBarController::viewDidLoad()
{
    kit::TabBarController::viewDidLoad();
    setUpTabBarAppearance();
    setUpChildControllers();
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // Written on every load, before the opening tab is selected.
    defaults.setBool(true, QStringLiteral("guideView"));
    setSelectedIndex(kAIChatTab);
}

void QVTabBarController::setUpTabBarAppearance()
{
    const double W = kScreenWidth();
    const double B = bottomSafeAreaInset();
    kit::TabBar* bar = tabBar();

    // Reaches one point above the bar and down through the bottom inset: with B = 34 it spans y −1
    // to 83, height 84, covering the 49-point bar and the inset. Index 0 puts it behind the bar's
    // items.
    auto* backing = new kit::View(kit::Rect{0, -1, W, B + 49 + 1});
    backing->setBackgroundColor(initWithColor(QStringLiteral("#1d2636")));
    bar->insertSubview(backing, 0);

    const QColor barColor = initWithColor(QStringLiteral("#171C29"));
    const QColor unselected = initWithColor(QStringLiteral("#60656E"));
    bar->setTranslucent(false);
    bar->setBarTintColor(barColor);
    bar->setUnselectedItemTintColor(unselected);
    bar->setTintColor(initWithColor(QStringLiteral("#31C4B7")));
    // No background picture and no shadow line: the bar is its colour alone, as the newest
    // platform level's opaque appearance draws it, with grey titles for unselected tabs.
    bar->setBackgroundColor(barColor);
    bar->setTitleColors(unselected, QColor());
}

void QVTabBarController::setUpChildControllers()
{
    addChildController(localizedString(QStringLiteral("mainTabbarTitle")), QStringLiteral("yingyonghui"),
                       QStringLiteral("zhuye"), new QVCategoryViewController);
    addChildController(localizedString(QStringLiteral("toolboxNavTitle")), QStringLiteral("gongjuxianghui"),
                       QStringLiteral("gongjuxiangnew"), new QVToolboxViewController);
    addChildController(localizedString(QStringLiteral("mavroNavTitle")), QStringLiteral("mavrohui"),
                       QStringLiteral("chatnew"), new QVMavroViewController);
    addChildController(localizedString(QStringLiteral("userNavTitle")), QStringLiteral("wodehui"),
                       QStringLiteral("wodenew"), new QVUserViewController);
}

void QVTabBarController::addChildController(const QString& title, const QString& image,
                                            const QString& selectedImage, kit::ViewController* controller)
{
    // The screen is the root of its stack, so it gets no back item; the wrapper is what joins the
    // tab bar, while the tab item belongs to the screen.
    auto* navigation = new QVNavigationController(controller);
    // Pictures keep their own colours; the item's tint never recolours them.
    kit::TabBarItem* item = controller->tabBarItem();
    item->setImage(kit::Image::named(image), kit::ImageRenderingMode::AlwaysOriginal);
    item->setSelectedImage(kit::Image::named(selectedImage), kit::ImageRenderingMode::AlwaysOriginal);
    controller->setTitle(title);
    item->setTitle(title);
    addChildViewController(navigation);
}
