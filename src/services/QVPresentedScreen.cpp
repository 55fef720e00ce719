/*
 * Gives a presented screen a close button at the left of its navigation bar, and dismisses that
 * screen animated: through its navigation controller when it has one, else directly.
 */
#include "services/QVPresentedScreen.h"

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Image.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"

void addCloseButton(kit::ViewController* screen, std::function<void()> onClose)
{
    // The button's image keeps its original colours instead of taking the bar's tint.
    screen->navigationItem()->setLeftBarButtonItem(
        kit::BarButtonItem::withImage(kit::Image::named(QStringLiteral("guanbi")), kit::BarButtonItem::Style::Plain,
                                      std::move(onClose), kit::ImageRenderingMode::AlwaysOriginal));
}

void dismissPresentedScreen(kit::ViewController* screen)
{
    if (kit::NavigationController* navigation = screen->navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        screen->dismissViewControllerAnimated(true);
}
