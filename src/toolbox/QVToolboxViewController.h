#pragma once
#include "app/QVBaseMainViewController.h"

// The toolbox tab's root; its catalog of role prompts comes with the toolbox.
class QVToolboxViewController : public QVBaseMainViewController {
    Q_OBJECT
public:
    QVToolboxViewController();

protected:
    void viewDidLoad() override;
};
