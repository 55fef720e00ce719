/*
 * Paints the loaded view the light list colour; that same view is the page the paging container
 * shows.
 */
#include "app/QVPlainListPageViewController.h"

#include "services/QVColor.h"

QVPlainListPageViewController::QVPlainListPageViewController(QObject* parent)
    : QVBaseMainViewController(parent)
{
}

void QVPlainListPageViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
    view()->setBackgroundColor(initWithColor(QStringLiteral("#F3F6F4")));
}
