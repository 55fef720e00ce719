#pragma once
#include "kit/ui/ViewController.h"

#include <QString>
#include <functional>
#include <vector>

namespace kit {

class Button;

// One button of an alert. The handler runs once the alert has left the screen.
struct AlertAction final {
    enum class Style { Default, Cancel, Destructive };
    using Handler = std::function<void(const AlertAction& action)>;

    AlertAction(QString title, Style style, Handler handler = {})
        : title(std::move(title)), style(style), handler(std::move(handler)) {}

    QString title;
    Style style;
    Handler handler;
};

// The platform's alert, drawn inside the window: a dimmed backdrop over all of it that takes
// every touch, and a centred rounded box 270 wide with the bold title, the message and the
// actions (two side by side with the cancel one on the left, more stacked with the cancel one
// last; the cancel title is bold, a destructive one red).
//   auto* alert = new AlertController(title, {}, AlertController::Style::Alert);
//   alert->addAction({refuse, AlertAction::Style::Cancel});
//   alert->addAction({agree, AlertAction::Style::Destructive, [](const AlertAction&) { ... }});
//   alert->presentFrom(view(), true);
// Tapping an action dismisses the alert, then runs that action's handler; the alert deletes
// itself afterwards. The title is the controller's title().
//
// Differences from the platform: it is shown with presentFrom, over the window of the given
// view, rather than through presentViewController (whose full-screen slide would make the
// presenting screen disappear); an alert presented while another one shows in the same window
// is dropped, as the platform refuses it; a second cancel action is ignored instead of raising.
class AlertController final : public ViewController {
    Q_OBJECT
public:
    enum class Style { Alert };
    static constexpr double kWidth = 270;
    static constexpr double kPresentSeconds = 0.25;
    static constexpr double kDismissSeconds = 0.2;

    explicit AlertController(const QString& title, const QString& message = {}, Style preferredStyle = Style::Alert);

    [[nodiscard]] QString message() const { return messageText; }
    [[nodiscard]] Style preferredStyle() const { return style; }
    void addAction(const AlertAction& action);
    [[nodiscard]] const std::vector<AlertAction>& actions() const { return actionList; }

    // Shows the alert over the whole window of `view` (or `view` itself outside a window). The
    // window owns the alert from then on. While it shows, keyboard focus leaves the window's
    // inputs (the keyboard goes down) and comes back once the alert is gone.
    void presentFrom(View* view, bool animated, std::function<void()> completion = {});

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void buildContent();
    void actionTapped(std::size_t index);
    [[nodiscard]] std::vector<std::size_t> displayOrder(bool sideBySide) const;

    QString messageText;
    Style style;
    std::vector<AlertAction> actionList;
    View* box = nullptr;
    QPointer<QWidget> focusBefore;
    bool built = false;
    bool dismissing = false;
};

} // namespace kit
