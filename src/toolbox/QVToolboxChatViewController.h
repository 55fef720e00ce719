#pragma once
#include "app/QVBaseViewController.h"
#include "chat/QVChatRoadScreen.h"

#include <QByteArray>
#include <QPointer>
#include <optional>

class QVChatVoiceInput;

// The conversation screen of one toolbox entry: every question goes to the outside chat service
// as one message, the entry's role prompt directly followed by the text; the answer is typed out
// as in the AI chat. The conversation lives in "<plistName>.plist" and starts with a greeting row
// holding the entry's tips, so every entry with the same key opens the same conversation.
// Where it differs from the AI chat: a pushed screen with the platform bar (title and clear
// button there), no greeting header, the clear button only with more than the greeting, a clear
// that keeps the greeting, a filler under the input bar, and no tab bar below.
class QVToolboxChatViewController : public QVBaseViewController, public QVChatRoadScreen {
    Q_OBJECT
public:
    explicit QVToolboxChatViewController(QObject* parent = nullptr);
    ~QVToolboxChatViewController() override;

    // Set by the toolbox screen before the view loads.
    QString toolBoxContentPrefix;
    QString toolBoxContentTips;
    QString plistName;

    // Starts a question; the callers make sure the text is not empty and no answer is under way.
    void sendButtonClickWithText(const QString& text) override;

    // The table, input bar, rows, answer record and reveal state are QVChatRoadScreen's.
    // Hold-to-talk: the shared voice input drives the toggle, the talk button and the overlay.
    QVChatVoiceInput* voiceInput = nullptr;
    // The clear button, the custom view of the navigation bar's right item while it is not
    // hidden; the screen owns it (the bar only shows it).
    kit::Button* rightButton = nullptr;
    kit::View* safeBottomView = nullptr;

    using QVChatRoadScreen::stopButtonClick;
    // Keeps the greeting.
    void clearClick() override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void setUpUI() override;
    virtual void loadToolboxHistory();
    virtual void addToolboxGreeting();
    void keyboardWillChangeWithNotif(const kit::Notification& notification) override;
    void keyboardwillhiddenWithNoti(const kit::Notification& notification) override;

    // Where this screen differs on the shared road.
    [[nodiscard]] kit::Button* clearButton() const override { return rightButton; }
    void setClearHidden(bool hidden) override;
    [[nodiscard]] double restingBottom() const override;
    // The filler under the bar follows it.
    void placeBelowInputBar() override;

private:
    void setClearEnabled(bool enabled);
    void showClearItem(bool shown);

    // The token reply goes on to the chat request even when the screen has gone meanwhile; only
    // the chat reply is then dropped.
    static void handleTokenReply(QPointer<QVToolboxChatViewController> screen, const QString& content,
                                 const std::optional<QByteArray>& data, bool success);
    // The steps this screen shares with the AI chat are the shared road's.
    using QVChatRoadScreen::handleChatReply;
    using QVChatRoadScreen::wordsShowOneByOne;
    using QVChatRoadScreen::removeLoadingRow;
    using QVChatRoadScreen::finishReply;
    using QVChatRoadScreen::showReplyFailure;
    using QVChatRoadScreen::saveChatAndRestoreInput;
    using QVChatRoadScreen::copyRowText;
    using QVChatRoadScreen::chatTabVTap;
    void saveChatRecords(std::function<void()> saved = {}) override;
    void restoreChatInput() override;
};
