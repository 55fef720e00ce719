#include "writing/QVCategoryViewController.h"

#include "services/QVLocalization.h"

#include "kit/ui/Label.h"

QVCategoryViewController::QVCategoryViewController() = default;

void QVCategoryViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
    setUpNavigationBar(Qt::black, Qt::black);
    titleL->setText(localizedString(QStringLiteral("mainTabbarTitle")));
}
