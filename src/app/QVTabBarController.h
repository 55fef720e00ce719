#pragma once
#include "kit/ui/TabBarController.h"

#include <QString>

// The application's main structure: four tabs, each root inside a QVNavigationController,
// opening on the AI chat tab.
class QVTabBarController : public kit::TabBarController {
    Q_OBJECT
public:
    QVTabBarController();

protected:
    void viewDidLoad() override;
    virtual void setUpTabBarAppearance();
    virtual void setUpChildControllers();
    virtual void addChildController(const QString& title, const QString& image, const QString& selectedImage,
                                    kit::ViewController* controller);
};
