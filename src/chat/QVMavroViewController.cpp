#include "chat/QVMavroViewController.h"

#include "services/QVLocalization.h"

#include "kit/Label.h"

QVMavroViewController::QVMavroViewController() = default;

void QVMavroViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
    setUpNavigationBar(Qt::black, Qt::black);
    titleL->setText(localizedString(QStringLiteral("mavroNavTitle")));
}
