#pragma once
#include "model/QVChatModel.h"

#include "kit/ui/GestureRecognizer.h"
#include "kit/core/Geometry.h"
#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"
#include "kit/ui/TextView.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Button;
class Label;
class TableView;
class View;
struct Notification;
} // namespace kit

class QVChatFrameModel;
class QVTimer;

// The road of one question as both chat screens run it, written once: the conversation table,
// the input bar with its re-fit and Return rules, the keyboard, the answer's rows, the reveal,
// its end, failure and stop, the row copy and the tap that ends editing, and the stored rows laid
// out off the main thread. It is the second base of a screen (which passes itself as `owner`);
// what differs between the screens (store and file, the request, the greeting, the clear, the
// control states, the layout below the bar) stays in each screen behind the hooks below.
class QVChatRoadScreen : protected kit::TableViewDataSource,
                         protected kit::TableViewDelegate,
                         protected kit::TextViewDelegate,
                         protected kit::GestureRecognizerDelegate {
public:
    using Frames = std::vector<std::shared_ptr<QVChatFrameModel>>;

    static constexpr double kRevealInterval = 0.05;
    static constexpr double kInputMinHeight = 44;
    static constexpr double kInputMaxHeight = 80;

    virtual ~QVChatRoadScreen();
    QVChatRoadScreen(const QVChatRoadScreen&) = delete;
    QVChatRoadScreen& operator=(const QVChatRoadScreen&) = delete;

    // Starts a question; the callers make sure the text is not empty and no answer is under way.
    virtual void sendButtonClickWithText(const QString& text) = 0;
    void stopButtonClick();
    virtual void clearClick() = 0;

    // The screen's views and state, read by tests and by the voice input.
    kit::TableView* chatTabV = nullptr;
    kit::View* chatV = nullptr;
    kit::Label* chatLabel = nullptr;
    kit::TextView* chatTextV = nullptr;
    kit::Button* chatBtn = nullptr;
    kit::Button* chatVoiceBtn = nullptr;
    Frames sendFrameModels;
    QVChatModels chatModels;
    std::shared_ptr<QVChatModel> emptyModel;
    std::shared_ptr<QVChatFrameModel> emptyFModel;
    bool chatOrVoice = false;
    kit::Button* stopButton = nullptr;
    std::shared_ptr<QVTimer> wordsTimer;
    QStringList wordsOnes;
    int wordsAdd = -1;
    QString wordsAddText;

protected:
    explicit QVChatRoadScreen(QObject* owner);

    // ---- hooks: where the screens differ ----
    // The clear button: Return and hold-to-talk work only while it takes touches.
    [[nodiscard]] virtual kit::Button* clearButton() const = 0;
    virtual void setClearHidden(bool hidden) = 0;
    // How far the resting input bar sits above the bottom of the screen (tab bar, safe area).
    [[nodiscard]] virtual double restingBottom() const = 0;
    // How far the bar sits above the bottom while the keyboard of this height is up: never below
    // its resting place (a desktop's keyboard has no height).
    [[nodiscard]] double keyboardBottom(double keyboardHeight) const;
    // Whatever follows the input bar when it moves or changes height: the stop button.
    virtual void placeBelowInputBar();
    virtual void saveChatRecords() = 0;
    virtual void restoreChatInput() = 0;
    virtual void showReplyFailure();
    virtual void keyboardWillChangeWithNotif(const kit::Notification& notification) = 0;
    virtual void keyboardwillhiddenWithNoti(const kit::Notification& notification) = 0;

    // ---- set-up ----
    // The table with its tap that ends editing, added to `root`.
    void setUpChatTable(kit::View* root, kit::Rect frame, const QColor& background);
    // Under the table: the input bar with placeholder, toggle, input and hold-to-talk button, and
    // the hidden stop button over the table.
    void setUpInputBar(kit::View* root, const QColor& barBackground, const QColor& talkBackground);
    // Observe the keyboard while the screen is on screen.
    void addKeyboardObservers();
    void removeKeyboardObservers();
    // Keyboard shown / hidden, the overlay left to the voice input.
    void keyboardWillShow(const kit::Notification& notification);
    void keyboardWillHide(const kit::Notification& notification);

    // Reads the stored records with `read` and lays their rows out on a global queue; `install`
    // gets both on the main queue, only while the screen lives. `read` is handed the flag that
    // is set when the screen goes, and may give up once it is.
    void layOutStoredRows(std::function<std::optional<QVChatModels>(const std::atomic<bool>* gone)> read,
                          std::function<void(std::optional<QVChatModels> stored, Frames frames)> install);

    // ---- the road ----
    // Send steps up to the request: question, waiting and answer rows, the answering controls,
    // the input emptied and re-fitted, the table at the end.
    void addQuestionRows(const QString& text);
    void handleChatReply(const std::optional<QByteArray>& data, bool success);
    void wordsShowOneByOne();
    void removeLoadingRow();
    void finishReply(bool failed);
    void saveChatAndRestoreInput();
    void scheduleRestoreChatInput();
    void stopRevealTimer();
    void copyRowText(const std::shared_ptr<QVChatModel>& record);
    void chatTabVTap();
    void scrollToEnd(bool animated);
    // The records of the rows on screen, in order: what a store writes.
    [[nodiscard]] QVChatModels recordsOnScreen() const;

    // Table.
    int numberOfSectionsInTableView(kit::TableView* table) override;
    int numberOfRowsInSection(kit::TableView* table, int section) override;
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    std::optional<double> heightForHeaderInSection(kit::TableView* table, int section) override;
    kit::View* viewForHeaderInSection(kit::TableView* table, int section) override;
    std::optional<double> heightForFooterInSection(kit::TableView* table, int section) override;
    kit::View* viewForFooterInSection(kit::TableView* table, int section) override;
    // Input: no edit at all offline; Return sends only while idle.
    bool shouldChangeTextInRange(kit::TextView* view, kit::Range range, const QString& text) override;
    void textViewDidChange(kit::TextView* view) override;
    // The table's tap: every touch but one on a row's content view tagged 100.
    bool shouldReceiveTouch(kit::GestureRecognizer* recognizer, const kit::Touch& touch) override;

    void refitInputBar(double height, bool animated);
    [[nodiscard]] double fittingInputHeight() const;

private:
    // Runs `step` on the main queue while the screen lives.
    void onMainWhileAlive(std::function<void()> step);

    QObject* owner;
    // Set when the screen goes, for work on other threads that is only for it.
    std::shared_ptr<std::atomic<bool>> screenGone = std::make_shared<std::atomic<bool>>(false);
};
