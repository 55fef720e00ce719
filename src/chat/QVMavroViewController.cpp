/*
 * Runs the AI chat screen on the shared chat road. viewDidLoad builds the UI, reads and lays out
 * the stored rows off the main thread, then sets up the recognizer. loadingHistory,
 * questionUnderWay and the save-after-load pair decide when the clear button and header take
 * touches and when a write may run, so that a question or save made during loading neither loses
 * the stored rows nor lands before them. When no stored rows come back, a repeating timer reveals
 * the greeting one piece at a time.
 */
#include "chat/QVMavroViewController.h"

#include "chat/QVChatFrameModel.h"
#include "chat/QVChatHeadV.h"
#include "chat/QVChatRoad.h"
#include "chat/QVChatVoiceInput.h"
#include "model/QVSaveReadChatTool.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkRequest.h"
#include "services/QVTimer.h"
#include "services/QVUrl.h"
#include "services/QVUserInfo.h"

#include "kit/ui/Button.h"
#include "kit/core/Dispatch.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

#include <QJsonObject>
#include <algorithm>
#include <utility>

namespace {
// Shorthand for looking up a localized string by a Latin-1 key.
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }
} // namespace

QVMavroViewController::QVMavroViewController()
    : QVChatRoadScreen(this)
    , headerText(L("chatMotionSay"))
{
}

QVMavroViewController::~QVMavroViewController()
{
    // The reveal timer goes with the shared road.
    if (headTimer) {
        // The repeating timer is invalidated before the pointer is dropped, so it stops ticking on
        // this controller.
        headTimer->appleTimer->invalidate();
        headTimer.reset();
    }
}

// ---- loading ------------------------------------------------------------------------------------

void QVMavroViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
    // setUpUI comes before loadChatHistory, which installs the headV built there as the table
    // header; the recognizer comes last, once setUpUI has created chatVoice.
    setUpUI();
    loadChatHistory();
    chatVoice->setUpRecognizer();
}

void QVMavroViewController::setUpUI()
{
    const double W = kScreenWidth();
    const double H = kScreenHeight();
    const double S = statusBarHeight();
    const double B = bottomSafeAreaInset();
    kit::View* root = view();

    // The background picture "vipdi" is placed by setUpNavigationBar.
    headV = new QVChatHeadV(kit::Rect{0, 0, W, 94});

    titleImgV->setViewHidden(true);
    titleL->setText(L("mavroNavTitle"));
    setUpNavigationBar(Qt::transparent, Qt::transparent);

    rightButton->setImage(kit::Image::named(L("mavroCleanImage")));
    rightButton->sizeToFit();
    // Right-aligned 10 points from the edge and centred vertically in the bar; a corner radius of
    // half the height makes the ends fully round.
    rightButton->setOrigin({W - 10 - rightButton->frame().width, rightButton->frame().y});
    rightButton->setCenter({rightButton->center().x, navBottomView->frame().height / 2});
    rightButton->setCornerRadius(rightButton->frame().height / 2);
    rightButton->setClipsToBounds(true);
    rightButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { clearClick(); });

    // The table runs from below the top bar (status bar plus 44) down to the 50-point input bar,
    // which sits above a gap of the safe area plus 49. For example, with H 812, S 44 and B 34: 812
    // - 88 - 50 - 83 = 591.
    setUpChatTable(root, kit::Rect{0, S + 44, W, H - (S + 44) - 50 - (B + 49)}, Qt::transparent);
    setUpInputBar(root, {Qt::transparent, initWithColor(QStringLiteral("#31C4B7")), initWithColor(QStringLiteral("#3D5E5E")),
                         L("mavroInputPlace"), L("chatStopReplyImage")});

    // The voice input gets the same table height formula as a lambda, so the value is worked out
    // each time it is called.
    chatVoice = new QVChatVoiceInput(QVChatVoiceInput::hostOf(this, [] {
        return kScreenHeight() - (statusBarHeight() + 44) - 50 - (bottomSafeAreaInset() + 49);
    }), this);
}

void QVMavroViewController::loadChatHistory()
{
    checkUserInfo();
    chatTabV->setTableHeaderView(headV);
    // These are the pieces the reveal timer adds, one per tick.
    headerOnes = QVChatRoad::splitCharacters(headerText);

    // Reading and laying out a long conversation takes far longer than a frame, so both run on a
    // global queue. Until the rows are in, the clear button takes no touches, and with it the
    // return key and hold-to-talk: no question can start before the stored rows are installed.
    loadingHistory = true;
    rightButton->setViewHidden(true);
    rightButton->setUserInteractionEnabled(false);
    layOutStoredRows(&QVSaveReadChatTool::storedModels, [this](std::optional<QVChatModels> stored, Frames frames) {
        showChatHistory(std::move(stored), std::move(frames));
    });
}

void QVMavroViewController::showChatHistory(std::optional<QVChatModels> stored, Frames frames)
{
    loadingHistory = false;
    if (!headV) // the view went before the controller
        return;
    // Touches come back only when no question is under way; otherwise restoreChatInput turns them
    // on when the answer ends.
    if (!questionUnderWay)
        rightButton->setUserInteractionEnabled(true);
    // A missing stored conversation and an empty one both start the greeting reveal; only stored
    // rows that come back show the whole greeting at once.
    if (!stored) {
        if (!questionUnderWay)
            headV->setUserInteractionEnabled(true);
        rightButton->setViewHidden(sendFrameModels.empty());
        startHeaderTimer();
    } else {
        // Records of a question sent meanwhile stay after the stored ones.
        chatModels.insert(chatModels.begin(), stored->begin(), stored->end());
        if (!stored->empty()) {
            rightButton->setViewHidden(false);
            sendFrameModels.insert(sendFrameModels.begin(), frames.begin(), frames.end());
            chatTabV->reloadData();
            chatTabV->scrollToRowAtIndexPath(kit::IndexPath::forRow(int(sendFrameModels.size()), 0),
                                             kit::TableView::ScrollPosition::Bottom, false);
            headV->setGreeting(headerText);
        } else {
            rightButton->setViewHidden(sendFrameModels.empty());
            startHeaderTimer();
        }
    }
    // A save asked for during loading runs now, with the last callback given; std::exchange clears
    // both fields so it runs only once.
    if (std::exchange(saveAfterLoad, false))
        saveChatRecords(std::exchange(savedAfterLoad, {}));
}

void QVMavroViewController::startHeaderTimer()
{
    // Repeats every 0.03 seconds; fire shows the first piece at once instead of after the first
    // interval.
    headTimer = QVTimer::scheduledTimer(this, &QVMavroViewController::headerTimerStart, {}, true, kGreetingInterval);
    headTimer->appleTimer->fire();
}

void QVMavroViewController::headerTimerStart()
{
    // headerAdd starts at -1, so the first tick shows piece 0. With three pieces, the ticks show
    // pieces 0, 1 and 2; the fourth tick reaches 3, stops the timer and resets the counter, and
    // the full greeting stays in the header. An empty greeting stops the timer on the first tick.
    headerAdd += 1;
    if (headerAdd == int(headerOnes.size())) {
        headTimer->appleTimer->invalidate();
        headTimer.reset();
        headerAdd = -1;
        headerAddText.clear();
        return;
    }
    if (headerAdd < int(headerOnes.size()))
        headerAddText += headerOnes[headerAdd];
    if (headV)
        headV->setGreeting(headerAddText);
}

// ---- keyboard -----------------------------------------------------------------------------------

void QVMavroViewController::viewDidAppear(bool animated)
{
    QVBaseMainViewController::viewDidAppear(animated);
    // Keyboard observers are active only while the screen is visible.
    addKeyboardObservers();
}

void QVMavroViewController::viewDidDisappear(bool animated)
{
    QVBaseMainViewController::viewDidDisappear(animated);
    removeKeyboardObservers();
}

void QVMavroViewController::keyboardWillChangeWithNotif(const kit::Notification& notification)
{
    keyboardWillShow(notification);
}

void QVMavroViewController::keyboardwillhiddenWithNoti(const kit::Notification& notification)
{
    keyboardWillHide(notification);
}

// The same safe-area-plus-49 gap that setUpUI leaves below the table.
double QVMavroViewController::restingBottom() const { return bottomSafeAreaInset() + 49; }

void QVMavroViewController::setClearHidden(bool hidden) { rightButton->setViewHidden(hidden); }

// ---- the send road ------------------------------------------------------------------------------

void QVMavroViewController::sendButtonClickWithText(const QString& text)
{
    questionUnderWay = true;
    // Header touches stay off until restoreChatInput. The token request starts only when
    // addQuestionRows calls back.
    headV->setUserInteractionEnabled(false);
    addQuestionRows(text, [this, text] {
        // The QPointer becomes null if the controller is destroyed first, and the reply is then
        // dropped.
        QPointer<QVMavroViewController> weak(this);
        QVNetworkRequest::postRequest(QVUrl::tokenUrl(), std::nullopt,
                                      [weak, text](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
                                          if (weak)
                                              weak->handleTokenReply(text, data, success);
                                      });
    });
}

void QVMavroViewController::handleTokenReply(const QString& question, const std::optional<QByteArray>& data, bool success)
{
    // A failed request or missing body passes false to accessToken; without a token the reply ends
    // through finishReply(true).
    const std::optional<QString> token = QVChatRoad::accessToken(data.value_or(QByteArray()), success && data);
    if (!token) {
        finishReply(true);
        return;
    }
    // Copies chatModels as they stand when the token arrives.
    emptyModels = chatModels;
    const QJsonArray messages = QVChatRoad::historyMessages(chatModels, question, L("createResultFailed"));

    QPointer<QVMavroViewController> weak(this);
    // The chat request sends the history plus the question under "messages", with the token in the
    // URL.
    QVNetworkRequest::postJsonRequest(QVUrl::chatUrl(*token), QJsonObject{{QStringLiteral("messages"), messages}},
                                      [weak](const auto&, const auto&, const std::optional<QByteArray>& body, bool ok) {
                                          if (weak)
                                              weak->handleChatReply(body, ok);
                                      });
}

void QVMavroViewController::showReplyFailure()
{
    // This screen makes itself idle at once on a failure, and again after the store.
    scheduleRestoreChatInput();
    QVChatRoadScreen::showReplyFailure();
}

void QVMavroViewController::saveChatRecords(std::function<void()> saved)
{
    // Until the stored rows are in, a write would lose them: it waits for them.
    if (loadingHistory) {
        saveAfterLoad = true;
        // Only a non-empty callback replaces an earlier one, and any number of saves asked for
        // during loading become a single write.
        if (saved)
            savedAfterLoad = std::move(saved);
        return;
    }
    // onMainOnceSaved wraps the callback given to the store call.
    QVSaveReadChatTool::store(recordsToSave(), onMainOnceSaved(std::move(saved)));
}

void QVMavroViewController::restoreChatInput()
{
    questionUnderWay = false;
    // The clear button stays off while loading; showChatHistory turns it on when the rows are
    // installed.
    if (!loadingHistory)
        rightButton->setUserInteractionEnabled(true);
    if (headV)
        headV->setUserInteractionEnabled(true);
    stopButton->setViewHidden(true);
    chatBtn->setUserInteractionEnabled(true);
}

void QVMavroViewController::clearClick()
{
    // Empties the rows, the table and the stored conversation; the store call is given no
    // callback.
    sendFrameModels.clear();
    chatModels.clear();
    chatTabV->reloadData();
    headV->setUserInteractionEnabled(true);
    rightButton->setViewHidden(true);
    stopRevealTimer();
    QVSaveReadChatTool::store({});
}
