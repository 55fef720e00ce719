#pragma once
#include "kit/ui/ViewController.h"

#include <QColor>
#include <QPointer>
#include <optional>
#include <vector>

namespace kit {
class Button;
class ImageView;
class Label;
} // namespace kit

// Base of the screens that draw their own top bar (tab roots, guide, translator...): a black
// screen that hides the navigation bar whenever it is about to be shown. setUpNavigationBar lays
// out the background picture and the custom bar; subclasses call it from their own set-up.
class QVBaseMainViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit QVBaseMainViewController(QObject* parent = nullptr);
    ~QVBaseMainViewController() override;

    // Made with the screen and placed by setUpNavigationBar.
    kit::Label* titleL = nullptr;
    kit::Label* leftL = nullptr;
    kit::Button* rightButton = nullptr;
    kit::View* navTopView = nullptr;
    kit::View* navBottomView = nullptr;
    kit::ImageView* titleImgV = nullptr;
    kit::ImageView* chatImgV = nullptr;

    // No colour leaves the strip or the bar clear.
    void setUpNavigationBar(std::optional<QColor> topColor = std::nullopt, std::optional<QColor> bottomColor = std::nullopt);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    std::vector<QPointer<kit::View>> fields;
};
