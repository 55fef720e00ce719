#include "toolbox/QVToolboxViewController.h"

#include "services/QVLocalization.h"

#include "kit/Label.h"

QVToolboxViewController::QVToolboxViewController() = default;

void QVToolboxViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
    setUpNavigationBar(Qt::black, Qt::black);
    titleL->setText(localizedString(QStringLiteral("toolboxNavTitle")));
}
