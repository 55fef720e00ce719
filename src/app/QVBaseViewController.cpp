/*
 * Base of screens that keep the navigation bar. setUpUI runs once the view has loaded, and the bar
 * is shown each time the screen is about to appear, undoing a hide by a previous screen.
 */
#include "app/QVBaseViewController.h"

#include "kit/ui/NavigationController.h"

QVBaseViewController::QVBaseViewController(QObject* parent)
    : kit::ViewController(parent)
{
}

void QVBaseViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    setUpUI();
}

void QVBaseViewController::setUpUI() { view()->setBackgroundColor(Qt::black); }

void QVBaseViewController::viewWillAppear(bool animated)
{
    kit::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, animated);
}
