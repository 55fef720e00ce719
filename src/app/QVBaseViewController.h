#pragma once
#include "kit/ui/ViewController.h"

// Base of the pushed and presented screens that keep the navigation bar: it shows the bar
// whenever the screen is about to be shown, and builds the screen in setUpUI once loaded.
class QVBaseViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit QVBaseViewController(QObject* parent = nullptr);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Default: a black screen. Overrides build the whole screen here.
    virtual void setUpUI();
};
