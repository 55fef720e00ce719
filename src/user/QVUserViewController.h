#pragma once
#include "app/QVBaseMainViewController.h"

// The user centre, root of the fourth tab; its rows come with the user centre.
class QVUserViewController : public QVBaseMainViewController {
    Q_OBJECT
public:
    QVUserViewController();

protected:
    void viewDidLoad() override;
};
