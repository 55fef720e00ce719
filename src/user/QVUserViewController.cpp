#include "user/QVUserViewController.h"

#include "services/QVLocalization.h"

#include "kit/ui/Label.h"

QVUserViewController::QVUserViewController() = default;

void QVUserViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
    setUpNavigationBar(Qt::black, Qt::black);
    titleL->setText(localizedString(QStringLiteral("userNavTitle")));
}
