/*
 * Wraps each tab's screens in a navigation stack with a black opaque bar and white titles. The
 * constructor hands its root to this class's own push, and because the stack is still empty then,
 * the root is pushed without a back item or a hidden tab bar. Every later push gets both. The back
 * swipe asks gestureRecognizerShouldBegin, which allows it only above the root.
 */
#include "app/QVNavigationController.h"

#include "services/QVColor.h"

QVNavigationController::QVNavigationController(kit::ViewController* rootViewController, QObject* parent)
    : kit::NavigationController(nullptr, parent)
{
    // Through this class's push, so the root is treated as the root.
    if (rootViewController)
        pushViewController(rootViewController, false);
}

void QVNavigationController::viewDidLoad()
{
    kit::NavigationController::viewDidLoad();
    setUpBarAppearance();
}

void QVNavigationController::setUpBarAppearance()
{
    kit::NavigationBar* bar = navigationBar();
    bar->setTranslucent(false);
    view()->setBackgroundColor(darkBackgroundColor());
    bar->setBarTintColor(Qt::black);
    kit::TitleTextAttributes white;
    white.foregroundColor = Qt::white;
    bar->setTitleTextAttributes(white);
    kit::NavigationBarAppearance appearance;
    appearance.opaqueBackground = true;
    appearance.backgroundColor = Qt::black;
    appearance.titleTextAttributes = white;
    bar->setStandardAppearance(appearance);
    bar->setScrollEdgeAppearance(appearance);
}

void QVNavigationController::pushViewController(kit::ViewController* viewController, bool)
{
    if (!viewController)
        return;
    if (!viewControllers().empty()) {
        viewController->setHidesBottomBarWhenPushed(true);
        setInteractivePopGestureDelegate(this);
        // The item keeps its block, and the weak pointer makes a tap after this controller is gone
        // do nothing.
        QPointer<QVNavigationController> self(this);
        auto back = kit::BarButtonItem::withImage(kit::Image::named(QStringLiteral("fanhui")), kit::BarButtonItem::Style::Plain, [self] {
            if (self)
                self->popViewControllerAnimated(true);
        });
        back->setTintColor(Qt::white);
        viewController->navigationItem()->setLeftBarButtonItem(back);
    }
    kit::NavigationController::pushViewController(viewController, true);
}

bool QVNavigationController::gestureRecognizerShouldBegin(kit::NavigationController*) { return viewControllers().size() > 1; }
