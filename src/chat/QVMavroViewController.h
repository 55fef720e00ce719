#pragma once
#include "app/QVBaseMainViewController.h"

// The AI chat tab's root; the conversation comes with the chat.
class QVMavroViewController : public QVBaseMainViewController {
    Q_OBJECT
public:
    QVMavroViewController();

protected:
    void viewDidLoad() override;
};
