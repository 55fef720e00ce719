#include "toolbox/QVToolboxChatViewController.h"

#include "chat/QVChatFrameModel.h"
#include "chat/QVChatRoad.h"
#include "chat/QVChatVoiceInput.h"
#include "chat/QVChatVoiceRecordView.h"
#include "model/QVSaveReadToolboxTool.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkRequest.h"
#include "services/QVUrl.h"
#include "services/QVUserInfo.h"

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/core/Dispatch.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/TableView.h"

#include <QJsonObject>

namespace {
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }
const QString kBackground = QStringLiteral("151A1A");
} // namespace

QVToolboxChatViewController::QVToolboxChatViewController(QObject* parent)
    : QVBaseViewController(parent)
    , QVChatRoadScreen(this)
{
}

QVToolboxChatViewController::~QVToolboxChatViewController()
{
    // Left while an answer is under way: nothing of that question is kept. It was saved when sent
    // (so that a process ended at any moment keeps it); the file goes back to what it held before.
    if (isAnswerUnderWay())
        QVSaveReadToolboxTool::store(recordsBeforeQuestion(), plistName);
    delete rightButton; // the navigation bar only shows it
}

// ---- loading ------------------------------------------------------------------------------------

void QVToolboxChatViewController::viewDidLoad()
{
    QVBaseViewController::viewDidLoad();
    loadToolboxHistory();
    voiceInput->setUpRecognizer();
}

void QVToolboxChatViewController::setUpUI()
{
    const double W = kScreenWidth();
    const double H = kScreenHeight();
    const double S = statusBarHeight();
    const double B = bottomSafeAreaInset();
    kit::View* root = view();
    root->setBackgroundColor(initWithColor(kBackground));

    // The clear button is the custom view of the navigation bar's right item, shown there while
    // it is not hidden.
    rightButton = new kit::Button;
    rightButton->setImage(kit::Image::named(L("mavroCleanImage")));
    rightButton->sizeToFit();
    rightButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { clearClick(); });
    showClearItem(true);

    setUpChatTable(root, kit::Rect{0, 0, W, H - (S + 44) - 50 - B}, initWithColor(kBackground));
    setUpInputBar(root, {initWithColor(kBackground), initWithColor(QStringLiteral("#2E3C51")),
                         initWithColor(QStringLiteral("#3D5E5E")), L("mavroInputPlace"), L("chatStopReplyImage")});

    safeBottomView = new kit::View(kit::Rect{0, chatV->frame().maxY(), W, B});
    safeBottomView->setBackgroundColor(initWithColor(kBackground));
    root->addSubview(safeBottomView);

    // Voice mode: no tab bar below, and the filler follows the input bar.
    QPointer<QVToolboxChatViewController> weak(this);
    voiceInput = new QVChatVoiceInput(
        QVChatVoiceInput::hostOf(
            this, [H, S, B] { return H - (S + 44) - 50 - B; },
            [weak] {
                if (weak)
                    weak->safeBottomView->setOrigin({weak->safeBottomView->frame().x, weak->chatV->frame().maxY()});
            }),
        this);
}

void QVToolboxChatViewController::loadToolboxHistory()
{
    checkUserInfo();
    std::optional<QVChatModels> stored = QVSaveReadToolboxTool::storedModels(plistName);
    if (!stored || stored->empty()) {
        setClearHidden(true);
        addToolboxGreeting();
        return;
    }
    chatModels = std::move(*stored);
    // Until the rows are in, the clear button takes no touches, and with it the return key and
    // hold-to-talk: no question starts (and nothing is cleared) before the stored rows are installed.
    setClearEnabled(false);
    layOutStoredRows([records = chatModels](const std::atomic<bool>*) { return std::optional<QVChatModels>(records); },
                     [this](std::optional<QVChatModels>, Frames frames) {
                         sendFrameModels = std::move(frames);
                         setClearHidden(sendFrameModels.size() < 2);
                         setClearEnabled(true);
                         chatTabV->reloadData();
                         scrollToEnd(false);
                     });
}

void QVToolboxChatViewController::addToolboxGreeting()
{
    auto greeting = std::make_shared<QVChatModel>();
    greeting->type = 1;
    greeting->content = toolBoxContentTips;
    chatModels.push_back(greeting);
    auto frame = std::make_shared<QVChatFrameModel>();
    frame->setChatModel(greeting);
    sendFrameModels.push_back(frame);
    chatTabV->reloadData();
    QVSaveReadToolboxTool::store(chatModels, plistName);
}

// ---- the clear button in the navigation bar ------------------------------------------------------

void QVToolboxChatViewController::setClearHidden(bool hidden)
{
    // Shown: into the bar first, so that it is never unhidden without a place.
    if (hidden)
        rightButton->setViewHidden(true);
    showClearItem(!hidden);
    if (!hidden)
        rightButton->setViewHidden(false);
}

void QVToolboxChatViewController::setClearEnabled(bool enabled)
{
    rightButton->setUserInteractionEnabled(enabled);
}

void QVToolboxChatViewController::showClearItem(bool shown)
{
    if (!shown) {
        navigationItem()->setRightBarButtonItem(nullptr);
        return;
    }
    QPointer<QVToolboxChatViewController> weak(this);
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(rightButton, [weak] {
        // While an answer is under way the button takes no touches.
        if (weak && weak->rightButton->isUserInteractionEnabled() && !weak->rightButton->isViewHidden())
            weak->rightButton->sendActionsForControlEvents(kit::Button::TouchUpInside);
    }));
}

// ---- keyboard -----------------------------------------------------------------------------------

void QVToolboxChatViewController::viewDidAppear(bool animated)
{
    QVBaseViewController::viewDidAppear(animated);
    addKeyboardObservers();
}

void QVToolboxChatViewController::viewDidDisappear(bool animated)
{
    QVBaseViewController::viewDidDisappear(animated);
    removeKeyboardObservers();
}

void QVToolboxChatViewController::placeBelowInputBar()
{
    QVChatRoadScreen::placeBelowInputBar();
    safeBottomView->setOrigin({safeBottomView->frame().x, chatV->frame().maxY()});
}

// No tab bar below: the bar rests on the filler over the bottom inset.
double QVToolboxChatViewController::restingBottom() const { return bottomSafeAreaInset(); }

void QVToolboxChatViewController::keyboardWillChangeWithNotif(const kit::Notification& notification)
{
    keyboardWillShow(notification);
}

void QVToolboxChatViewController::keyboardwillhiddenWithNoti(const kit::Notification& notification)
{
    keyboardWillHide(notification);
}

// ---- the send road ------------------------------------------------------------------------------

void QVToolboxChatViewController::sendButtonClickWithText(const QString& text)
{
    // The prompt and the text as one message; the row shows the text alone.
    addQuestionRows(text, [this, content = toolBoxContentPrefix + text] {
        QPointer<QVToolboxChatViewController> weak(this);
        QVNetworkRequest::postRequest(QVUrl::tokenUrl(), std::nullopt,
                                      [weak, content](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
                                          handleTokenReply(weak, content, data, success);
                                      });
    });
}

void QVToolboxChatViewController::handleTokenReply(QPointer<QVToolboxChatViewController> screen, const QString& content,
                                                   const std::optional<QByteArray>& data, bool success)
{
    QVChatRoad::postOneMessage(
        content, data, success,
        [screen] {
            if (screen)
                screen->finishReply(true);
        },
        [screen](const std::optional<QByteArray>& body, bool ok) {
            if (screen)
                screen->handleChatReply(body, ok);
        });
}

void QVToolboxChatViewController::saveChatRecords(std::function<void()> saved)
{
    QVSaveReadToolboxTool::store(recordsToSave(), plistName, onMainOnceSaved(std::move(saved)));
}

void QVToolboxChatViewController::restoreChatInput()
{
    setClearEnabled(true);
    chatBtn->setUserInteractionEnabled(true);
    stopButton->setViewHidden(true);
}

void QVToolboxChatViewController::clearClick()
{
    if (!sendFrameModels.empty())
        sendFrameModels.resize(1);
    if (!chatModels.empty())
        chatModels.resize(1);
    chatTabV->reloadData();
    setClearHidden(true);
    stopRevealTimer();
    QVSaveReadToolboxTool::store(chatModels, plistName);
}
