/*
 * Gives the page a black background once its view has loaded and adds nothing else.
 */
#include "app/QVConnectViewController.h"

QVConnectViewController::QVConnectViewController(QObject* parent)
    : kit::ViewController(parent)
{
}

void QVConnectViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    view()->setBackgroundColor(Qt::black);
}
