#pragma once
#include "app/QVBaseMainViewController.h"

// The writing-tool catalog, root of the first tab. The catalog itself comes with the writing tools.
class QVCategoryViewController : public QVBaseMainViewController {
    Q_OBJECT
public:
    QVCategoryViewController();

protected:
    void viewDidLoad() override;
};
