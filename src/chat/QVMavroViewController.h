#pragma once
#include "app/QVBaseMainViewController.h"
#include "chat/QVChatRoadScreen.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class QVChatHeadV;
class QVChatVoiceInput;
class QVTimer;

// The AI chat tab's root: one running conversation with the outside chat service under a greeting
// header, an input bar at the bottom, a stop button over it while an answer is typed out, and a
// clear button in the top bar. The conversation is kept in "chat.plist". The road of a question is
// the one both chat screens share (QVChatRoadScreen); this screen adds the greeting header, the
// history window, the wait for the stored rows and a clear that empties everything.
class QVMavroViewController : public QVBaseMainViewController, public QVChatRoadScreen {
    Q_OBJECT
public:
    static constexpr double kGreetingInterval = 0.03;

    QVMavroViewController();
    ~QVMavroViewController() override;

    // Starts a question; the callers make sure the text is not empty and no answer is under way.
    void sendButtonClickWithText(const QString& text) override;

    // The table, input bar, rows, answer record and reveal state are QVChatRoadScreen's.
    QPointer<QVChatHeadV> headV;
    std::optional<QVChatModels> emptyModels;
    // Hold to talk: the voice input drives the toggle, the talk button and the overlay.
    QVChatVoiceInput* chatVoice = nullptr;
    QString chatVoiceText;
    std::shared_ptr<QVTimer> headTimer;
    QString headerText;
    QStringList headerOnes;
    int headerAdd = -1;
    QString headerAddText;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    virtual void loadChatHistory();
    virtual void startHeaderTimer();
    virtual void headerTimerStart();
    virtual void setUpUI();
    void keyboardWillChangeWithNotif(const kit::Notification& notification) override;
    void keyboardwillhiddenWithNoti(const kit::Notification& notification) override;

    // Where this screen differs on the shared road.
    [[nodiscard]] kit::Button* clearButton() const override { return rightButton; }
    void setClearHidden(bool hidden) override;
    [[nodiscard]] double restingBottom() const override;

private:
    // The stored conversation, read and laid out off the main thread, installed on it.
    void showChatHistory(std::optional<QVChatModels> stored, Frames frames);

    // The send road; the steps this screen shares with the toolbox chat are the shared road's.
    void handleTokenReply(const QString& question, const std::optional<QByteArray>& data, bool success);
    using QVChatRoadScreen::handleChatReply;
    using QVChatRoadScreen::wordsShowOneByOne;
    using QVChatRoadScreen::removeLoadingRow;
    using QVChatRoadScreen::finishReply;
    using QVChatRoadScreen::saveChatAndRestoreInput;
    using QVChatRoadScreen::stopButtonClick;
    using QVChatRoadScreen::copyRowText;
    using QVChatRoadScreen::chatTabVTap;
    void showReplyFailure() override;
    void saveChatRecords(std::function<void()> saved = {}) override;
    void restoreChatInput() override;
    void clearClick() override;

    // From the load until the stored conversation is installed; a write asked for meanwhile
    // waits for it.
    bool loadingHistory = false;
    bool saveAfterLoad = false;
    std::function<void()> savedAfterLoad;
    // From a send until the answer has ended, failed or been stopped.
    bool questionUnderWay = false;
};
