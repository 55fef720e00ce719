#pragma once
#include "model/QVChatModel.h"

#include "kit/core/Geometry.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"
#include "kit/ui/TextView.h"

#include <QColor>
#include <QPointer>
#include <QString>

namespace kit {
class Button;
class Label;
class TableView;
class View;
struct Notification;
} // namespace kit

class QVBubbleFrameModel;

// What every chat-style screen (the two chats, the translator) has under its top bar, written
// once: the conversation table with its tap that ends editing, the input bar under it with
// placeholder, toggle, input and hold-to-talk button, the stop button over the table, the input's
// Return and offline rules, its re-fit to the text, and the keyboard moving the bar. It is the
// second base of a screen (which passes itself as `owner`); what differs between the screens stays
// in each behind the hooks below, the cells of the rows among them.
class QVChatInputScreen : protected kit::TableViewDataSource,
                          protected kit::TableViewDelegate,
                          protected kit::TextViewDelegate,
                          protected kit::GestureRecognizerDelegate {
public:
    static constexpr double kInputMinHeight = 44;
    static constexpr double kInputMaxHeight = 80;

    virtual ~QVChatInputScreen();
    QVChatInputScreen(const QVChatInputScreen&) = delete;
    QVChatInputScreen& operator=(const QVChatInputScreen&) = delete;

    // Starts a question; the callers make sure the text is not empty and no answer is under way.
    virtual void sendButtonClickWithText(const QString& text) = 0;
    virtual void stopButtonClick() = 0;

    // The screen's views and state, read by tests and by the voice input.
    kit::TableView* chatTabV = nullptr;
    kit::View* chatV = nullptr;
    kit::Label* chatLabel = nullptr;
    kit::TextView* chatTextV = nullptr;
    kit::Button* chatBtn = nullptr;
    kit::Button* chatVoiceBtn = nullptr;
    bool chatOrVoice = false;
    kit::Button* stopButton = nullptr;

protected:
    explicit QVChatInputScreen(QObject* owner);

    // How a screen dresses its input bar.
    struct InputStyle {
        QColor barBackground;
        QColor talkBackground;
        QColor border;
        QString placeholder;
        QString stopImage;
    };

    // ---- hooks: where the screens differ ----
    // The clear button: Return and hold-to-talk work only while it takes touches.
    [[nodiscard]] virtual kit::Button* clearButton() const = 0;
    // How far the resting input bar sits above the bottom of the screen (tab bar, safe area).
    [[nodiscard]] virtual double restingBottom() const = 0;
    // What stands between the top bar and the table (the translator's language bar).
    [[nodiscard]] virtual double heightAboveTable() const { return 0; }
    // Whatever follows the input bar when it moves or changes height: the stop button.
    virtual void placeBelowInputBar();
    // The rows of the conversation on screen, in table order.
    [[nodiscard]] virtual int rowCount() const = 0;
    [[nodiscard]] virtual QVBubbleFrameModel& frameAtRow(int row) const = 0;
    virtual void keyboardWillChangeWithNotif(const kit::Notification& notification) = 0;
    virtual void keyboardwillhiddenWithNoti(const kit::Notification& notification) = 0;
    // The application quits: an answer under way ends as a stop ends it, and is saved.
    virtual void applicationWillTerminate() = 0;

    // ---- set-up ----
    // The table with its tap that ends editing, added to `root`.
    void setUpChatTable(kit::View* root, kit::Rect frame, const QColor& background);
    // Under the table: the input bar with placeholder, toggle, input and hold-to-talk button, and
    // the hidden stop button over the table.
    void setUpInputBar(kit::View* root, const InputStyle& style);
    // Observe the keyboard while the screen is on screen.
    void addKeyboardObservers();
    void removeKeyboardObservers();
    // How far the bar sits above the bottom while the keyboard of this height is up: never below
    // its resting place (a desktop's keyboard has no height).
    [[nodiscard]] double keyboardBottom(double keyboardHeight) const;
    // Keyboard shown / hidden, the overlay left to the voice input.
    void keyboardWillShow(const kit::Notification& notification);
    void keyboardWillHide(const kit::Notification& notification);

    // Input: no edit at all offline; Return sends only while idle.
    bool shouldChangeTextInRange(kit::TextView* view, kit::Range range, const QString& text) override;
    void textViewDidChange(kit::TextView* view) override;
    // The table's tap: every touch but one on a row's content view tagged 100.
    bool shouldReceiveTouch(kit::GestureRecognizer* recognizer, const kit::Touch& touch) override;
    void refitInputBar(double height, bool animated);
    [[nodiscard]] double fittingInputHeight() const;
    void chatTabVTap();
    void scrollToEnd(bool animated);
    // A stop: the last row's record is marked stopped, laid out again and shown.
    void markLastRowStopped();
    // The records of the rows on screen, in order: what a store writes.
    [[nodiscard]] QVChatModels recordsOnScreen() const;
    // The same while an answer is under way, as a quit would leave them: no waiting row, and the
    // answer (the last row) as a copy marked stopped. Written the moment a question is sent, so
    // that a process ended at any moment keeps it.
    [[nodiscard]] QVChatModels recordsWithAnswerStopped() const;

    // Table: the rows of the conversation and a blank row, then a section of one blank row.
    int numberOfSectionsInTableView(kit::TableView* table) override;
    int numberOfRowsInSection(kit::TableView* table, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    std::optional<double> heightForHeaderInSection(kit::TableView* table, int section) override;
    kit::View* viewForHeaderInSection(kit::TableView* table, int section) override;
    std::optional<double> heightForFooterInSection(kit::TableView* table, int section) override;
    kit::View* viewForFooterInSection(kit::TableView* table, int section) override;

    [[nodiscard]] QObject* screenObject() const { return owner; }

private:
    QObject* owner;
    // The table goes with the view, after this part of the screen: it must not call back into it.
    QPointer<kit::TableView> tableGuard;
};
