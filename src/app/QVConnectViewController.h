#pragma once
#include "kit/ui/ViewController.h"

// An empty black page. Nothing in the application opens it yet.
class QVConnectViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit QVConnectViewController(QObject* parent = nullptr);

protected:
    void viewDidLoad() override;
};
