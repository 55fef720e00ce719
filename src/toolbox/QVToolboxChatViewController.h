#pragma once
#include "app/QVBaseViewController.h"
#include "model/QVChatModel.h"

#include "kit/GestureRecognizer.h"
#include "kit/TableViewDataSource.h"
#include "kit/TableViewDelegate.h"
#include "kit/TextView.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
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
class QVChatVoiceInput;
class QVTimer;

// The conversation screen of one toolbox entry: every question goes to the outside chat service
// as one message, the entry's role prompt directly followed by the text; the answer is typed out
// as in the AI chat. The conversation lives in "<plistName>.plist" and starts with a greeting row
// holding the entry's tips, so every entry with the same key opens the same conversation.
// Where it differs from the AI chat: a pushed screen with the platform bar (title and clear
// button there), no greeting header, the clear button only with more than the greeting, a clear
// that keeps the greeting, a filler under the input bar, and no tab bar below.
class QVToolboxChatViewController : public QVBaseViewController,
                                    private kit::TableViewDataSource,
                                    private kit::TableViewDelegate,
                                    private kit::TextViewDelegate,
                                    private kit::GestureRecognizerDelegate {
    Q_OBJECT
public:
    static constexpr double kRevealInterval = 0.05;
    static constexpr double kInputMinHeight = 44;
    static constexpr double kInputMaxHeight = 80;

    explicit QVToolboxChatViewController(QObject* parent = nullptr);
    ~QVToolboxChatViewController() override;

    // Set by the toolbox screen before the view loads.
    QString toolBoxContentPrefix;
    QString toolBoxContentTips;
    QString plistName;

    // Starts a question; the callers make sure the text is not empty and no answer is under way.
    void sendButtonClickWithText(const QString& text);

    // The screen's views and state, read by tests and by the voice input.
    kit::TableView* chatTabV = nullptr;
    kit::View* chatV = nullptr;
    kit::Label* chatLabel = nullptr;
    kit::TextView* chatTextV = nullptr;
    kit::Button* chatBtn = nullptr;
    kit::Button* chatVoiceBtn = nullptr;
    std::vector<std::shared_ptr<QVChatFrameModel>> sendFrameModels;
    QVChatModels chatModels;
    std::shared_ptr<QVChatModel> emptyModel;
    std::shared_ptr<QVChatFrameModel> emptyFModel;
    // Hold-to-talk: the shared voice input drives the toggle, the talk button and the overlay.
    QVChatVoiceInput* voiceInput = nullptr;
    bool chatOrVoice = false;
    kit::Button* stopButton = nullptr;
    // The clear button; the navigation bar shows it while it is not hidden and lets it clear
    // while it takes touches.
    kit::Button* rightButton = nullptr;
    kit::View* safeBottomView = nullptr;
    std::shared_ptr<QVTimer> wordsTimer;
    QStringList wordsOnes;
    int wordsAdd = -1;
    QString wordsAddText;

    void stopButtonClick();
    void clearClick();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void setUpUI() override;
    virtual void loadToolboxHistory();
    virtual void addToolboxGreeting();
    virtual void keyboardWillChangeWithNotif(const kit::Notification& notification);
    virtual void keyboardwillhiddenWithNoti(const kit::Notification& notification);

private:
    int numberOfSectionsInTableView(kit::TableView* table) override;
    int numberOfRowsInSection(kit::TableView* table, int section) override;
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    std::optional<double> heightForHeaderInSection(kit::TableView* table, int section) override;
    kit::View* viewForHeaderInSection(kit::TableView* table, int section) override;
    std::optional<double> heightForFooterInSection(kit::TableView* table, int section) override;
    kit::View* viewForFooterInSection(kit::TableView* table, int section) override;
    bool shouldChangeTextInRange(kit::TextView* view, kit::Range range, const QString& text) override;
    void textViewDidChange(kit::TextView* view) override;
    bool shouldReceiveTouch(kit::GestureRecognizer* recognizer, const kit::Touch& touch) override;

    void installStoredRows();
    void setClearHidden(bool hidden);
    void setClearEnabled(bool enabled);
    void showClearItem();
    void placeBelowInputBar();
    void refitInputBar(double height, bool animated);
    [[nodiscard]] double fittingInputHeight() const;
    void scrollToEnd(bool animated);

    // The token reply goes on to the chat request even when the screen has gone meanwhile; only
    // the chat reply is then dropped.
    static void handleTokenReply(QPointer<QVToolboxChatViewController> screen, const QString& content,
                                 const std::optional<QByteArray>& data, bool success);
    void handleChatReply(const std::optional<QByteArray>& data, bool success);
    void wordsShowOneByOne();
    void removeLoadingRow();
    void finishReply(bool failed);
    void showReplyFailure();
    void saveChatAndRestoreInput();
    void saveChatRecords();
    void restoreChatInput();
    void copyRowText(const std::shared_ptr<QVChatModel>& record);
    void chatTabVTap();
    void stopRevealTimer();

    QPointer<kit::TableView> tableGuard;
};
