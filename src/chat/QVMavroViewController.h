#pragma once
#include "app/QVBaseMainViewController.h"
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
class TextView;
class View;
struct Notification;
} // namespace kit

class QVChatFrameModel;
class QVChatHeadV;
class QVChatVoiceInput;
class QVTimer;

// The AI chat tab's root: one running conversation with the outside chat service under a greeting
// header, an input bar at the bottom, a stop button over it while an answer is typed out, and a
// clear button in the top bar. The conversation is kept in "chat.plist".
class QVMavroViewController : public QVBaseMainViewController,
                              private kit::TableViewDataSource,
                              private kit::TableViewDelegate,
                              private kit::TextViewDelegate,
                              private kit::GestureRecognizerDelegate {
    Q_OBJECT
public:
    static constexpr double kRevealInterval = 0.05;
    static constexpr double kGreetingInterval = 0.03;
    static constexpr double kInputMinHeight = 44;
    static constexpr double kInputMaxHeight = 80;

    QVMavroViewController();
    ~QVMavroViewController() override;

    // Starts a question; the callers make sure the text is not empty and no answer is under way.
    void sendButtonClickWithText(const QString& text);

    // The screen's views and state, read by tests and by the voice input.
    kit::TableView* chatTabV = nullptr;
    kit::View* chatV = nullptr;
    kit::Label* chatLabel = nullptr;
    kit::TextView* chatTextV = nullptr;
    kit::Button* chatBtn = nullptr;
    kit::Button* chatVoiceBtn = nullptr;
    QPointer<QVChatHeadV> headV;
    std::vector<std::shared_ptr<QVChatFrameModel>> sendFrameModels;
    QVChatModels chatModels;
    std::optional<QVChatModels> emptyModels;
    std::shared_ptr<QVChatModel> emptyModel;
    std::shared_ptr<QVChatFrameModel> emptyFModel;
    // Hold to talk: the voice input drives the toggle, the talk button and the overlay.
    QVChatVoiceInput* chatVoice = nullptr;
    QString chatVoiceText;
    bool chatOrVoice = false;
    kit::Button* stopButton = nullptr;
    std::shared_ptr<QVTimer> headTimer;
    QString headerText;
    QStringList headerOnes;
    int headerAdd = -1;
    QString headerAddText;
    std::shared_ptr<QVTimer> wordsTimer;
    QStringList wordsOnes;
    int wordsAdd = -1;
    QString wordsAddText;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    virtual void loadChatHistory();
    virtual void startHeaderTimer();
    virtual void headerTimerStart();
    virtual void setUpUI();
    virtual void keyboardWillChangeWithNotif(const kit::Notification& notification);
    virtual void keyboardwillhiddenWithNoti(const kit::Notification& notification);

private:
    // Table.
    int numberOfSectionsInTableView(kit::TableView* table) override;
    int numberOfRowsInSection(kit::TableView* table, int section) override;
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    std::optional<double> heightForHeaderInSection(kit::TableView* table, int section) override;
    kit::View* viewForHeaderInSection(kit::TableView* table, int section) override;
    std::optional<double> heightForFooterInSection(kit::TableView* table, int section) override;
    kit::View* viewForFooterInSection(kit::TableView* table, int section) override;
    // Input.
    bool shouldChangeTextInRange(kit::TextView* view, kit::Range range, const QString& text) override;
    void textViewDidChange(kit::TextView* view) override;
    // The table's tap: every touch but one on a row's content view tagged 100.
    bool shouldReceiveTouch(kit::GestureRecognizer* recognizer, const kit::Touch& touch) override;

    // The stored conversation, read and laid out off the main thread, installed on it.
    void showChatHistory(std::optional<QVChatModels> stored, std::vector<std::shared_ptr<QVChatFrameModel>> frames);
    void refitInputBar(double height, bool animated);
    [[nodiscard]] double fittingInputHeight() const;
    void scrollToEnd(bool animated);

    // The send road.
    void handleTokenReply(const QString& question, const std::optional<QByteArray>& data, bool success);
    void handleChatReply(const std::optional<QByteArray>& data, bool success);
    void wordsShowOneByOne();
    void removeLoadingRow();
    void finishReply(bool failed);
    void showReplyFailure();
    void saveChatAndRestoreInput();
    void saveChatRecords();
    void restoreChatInput();
    void scheduleRestoreChatInput();
    void stopButtonClick();
    void clearClick();
    void copyRowText(const std::shared_ptr<QVChatModel>& record);
    void chatTabVTap();
    void stopRevealTimer();

    // From the load until the stored conversation is installed; a write asked for meanwhile
    // waits for it.
    bool loadingHistory = false;
    bool saveAfterLoad = false;
    // From a send until the answer has ended, failed or been stopped.
    bool questionUnderWay = false;
};
