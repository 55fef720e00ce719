#include "toolbox/QVToolboxChatViewController.h"

#include "chat/QVChatFrameModel.h"
#include "chat/QVChatRoad.h"
#include "chat/QVChatRows.h"
#include "chat/QVChatVoiceInput.h"
#include "chat/QVChatVoiceRecordView.h"
#include "model/QVSaveReadToolboxTool.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVNetworkRequest.h"
#include "services/QVTimer.h"
#include "services/QVToast.h"
#include "services/QVUrl.h"
#include "services/QVUserInfo.h"

#include "kit/BarButtonItem.h"
#include "kit/Button.h"
#include "kit/Dispatch.h"
#include "kit/Keyboard.h"
#include "kit/Label.h"
#include "kit/NavigationItem.h"
#include "kit/NotificationCenter.h"
#include "kit/Pasteboard.h"
#include "kit/TableView.h"
#include "kit/TextView.h"

#include <QJsonObject>
#include <algorithm>

namespace {
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }
const QString kBackground = QStringLiteral("151A1A");
} // namespace

QVToolboxChatViewController::QVToolboxChatViewController(QObject* parent)
    : QVBaseViewController(parent)
    , emptyModel(std::make_shared<QVChatModel>())
    , emptyFModel(std::make_shared<QVChatFrameModel>())
{
}

QVToolboxChatViewController::~QVToolboxChatViewController()
{
    stopRevealTimer();
    // The table may have gone with the view tree already.
    if (tableGuard) {
        tableGuard->setDataSource(nullptr);
        tableGuard->setDelegate(nullptr);
    }
    delete rightButton; // never in the view tree: the navigation bar shows an item made from it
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

    // The clear button lives in the navigation bar; this button keeps its state (shown, taking
    // touches) and the bar item follows it.
    rightButton = new kit::Button;
    rightButton->setImage(kit::Image::named(L("mavroCleanImage")));
    rightButton->sizeToFit();
    rightButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { clearClick(); });
    showClearItem();

    chatTabV = new kit::TableView(kit::Rect{0, 0, W, H - (S + 44) - 50 - B});
    chatTabV->setBackgroundColor(initWithColor(kBackground));
    chatTabV->setDataSource(this);
    chatTabV->setDelegate(this);
    chatTabV->setSeparatorStyle(kit::TableView::SeparatorStyle::None);
    chatTabV->setShowsVerticalScrollIndicator(false);
    root->addSubview(chatTabV);
    tableGuard = chatTabV;
    auto* tap = new kit::TapGestureRecognizer;
    tap->addTarget(this, [this](kit::GestureRecognizer*) { chatTabVTap(); });
    tap->setDelegate(this);
    chatTabV->addGestureRecognizer(tap);

    chatV = new kit::View(kit::Rect{0, chatTabV->frame().maxY(), W, 50});
    chatV->setBackgroundColor(initWithColor(kBackground));
    root->addSubview(chatV);

    chatLabel = new kit::Label(kit::Rect{70, 3, W - 40, 44}, chatV);
    chatLabel->setTextColor(initWithColor(QStringLiteral("#5D6B79")));
    chatLabel->setFont(kit::Font::systemFont(18));
    chatLabel->setText(L("mavroInputPlace"));

    chatBtn = new kit::Button(kit::Rect{15, 7, 36, 36}, chatV);
    chatBtn->setImage(kit::Image::named(QStringLiteral("yuyin")));
    chatBtn->setTag(0);

    chatTextV = new kit::TextView(kit::Rect{60, 3, W - 80, 44}, chatV);
    chatTextV->setFont(kit::Font::systemFont(18));
    chatTextV->setCornerRadius(8);
    chatTextV->setClipsToBounds(true);
    chatTextV->setBorder(1, initWithColor(QStringLiteral("#3D5E5E")));
    chatTextV->setReturnKeyType(kit::TextView::ReturnKeyType::Send);
    chatTextV->setTextContainerInset({11, 0, 11, 0});
    chatTextV->setLineFragmentPadding(12);
    chatTextV->setDelegate(this);
    chatTextV->setTextColor(Qt::white);
    chatTextV->setBackgroundColor(Qt::transparent);

    chatVoiceBtn = new kit::Button(chatTextV->frame(), chatV);
    chatVoiceBtn->setCornerRadius(8);
    chatVoiceBtn->setClipsToBounds(true);
    chatVoiceBtn->setBorder(1, initWithColor(QStringLiteral("#3D5E5E")));
    chatVoiceBtn->setBackgroundColor(initWithColor(QStringLiteral("#2E3C51")));
    chatVoiceBtn->setTitle(L("chatHoldToSpeak"));
    chatVoiceBtn->setTitleFont(kit::Font::systemFont(15, kit::Font::Weight::Medium));
    chatVoiceBtn->setTitleColor(initWithColor(QStringLiteral("#FDF7FF")));
    chatVoiceBtn->setViewHidden(true);

    stopButton = new kit::Button(kit::Rect{W * 0.5 - 66, chatV->frame().y - 22 - 42, 132, 42});
    stopButton->setImage(kit::Image::named(L("chatStopReplyImage")));
    stopButton->setViewHidden(true);
    stopButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { stopButtonClick(); });
    root->addSubview(stopButton);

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
    std::optional<QVChatModels> stored = QVSaveReadToolboxTool::readModels(plistName);
    if (!stored || stored->empty()) {
        setClearHidden(true);
        addToolboxGreeting();
        return;
    }
    chatModels = std::move(*stored);
    installStoredRows();
}

void QVToolboxChatViewController::installStoredRows()
{
    // Until the rows are in, the clear button takes no touches, and with it the return key and
    // hold-to-talk: no question starts (and nothing is cleared) before the stored rows are installed.
    setClearEnabled(false);
    QPointer<QVToolboxChatViewController> weak(this);
    kit::Dispatch::globalAsync([weak, records = chatModels] {
        auto frames = std::make_shared<std::vector<std::shared_ptr<QVChatFrameModel>>>();
        frames->reserve(records.size());
        for (const auto& record : records) {
            auto frame = std::make_shared<QVChatFrameModel>();
            frame->setChatModel(record);
            frames->push_back(std::move(frame));
        }
        kit::Dispatch::mainAsync([weak, frames] {
            if (!weak)
                return;
            weak->sendFrameModels = std::move(*frames);
            weak->setClearHidden(weak->sendFrameModels.size() < 2);
            weak->setClearEnabled(true);
            weak->chatTabV->reloadData();
            weak->scrollToEnd(false);
        });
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
    QVSaveReadToolboxTool::saveModels(chatModels, plistName);
}

// ---- the clear button in the navigation bar ------------------------------------------------------

void QVToolboxChatViewController::setClearHidden(bool hidden)
{
    rightButton->setViewHidden(hidden);
    showClearItem();
}

void QVToolboxChatViewController::setClearEnabled(bool enabled)
{
    rightButton->setUserInteractionEnabled(enabled);
}

void QVToolboxChatViewController::showClearItem()
{
    if (rightButton->isViewHidden()) {
        navigationItem()->setRightBarButtonItem(nullptr);
        return;
    }
    QPointer<QVToolboxChatViewController> weak(this);
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withImage(
        rightButton->currentImage(), kit::BarButtonItem::Style::Plain,
        [weak] {
            // While an answer is under way the button takes no touches.
            if (weak && weak->rightButton->isUserInteractionEnabled() && !weak->rightButton->isViewHidden())
                weak->rightButton->sendActionsForControlEvents(kit::Button::TouchUpInside);
        },
        kit::ImageRenderingMode::AlwaysOriginal));
}

// ---- keyboard -----------------------------------------------------------------------------------

void QVToolboxChatViewController::viewDidAppear(bool animated)
{
    QVBaseViewController::viewDidAppear(animated);
    auto& center = kit::NotificationCenter::defaultCenter();
    center.addObserver(this, kit::Keyboard::willShowNotification, nullptr,
                       [this](const kit::Notification& n) { keyboardWillChangeWithNotif(n); });
    center.addObserver(this, kit::Keyboard::willHideNotification, nullptr,
                       [this](const kit::Notification& n) { keyboardwillhiddenWithNoti(n); });
}

void QVToolboxChatViewController::viewDidDisappear(bool animated)
{
    QVBaseViewController::viewDidDisappear(animated);
    chatTextV->resignFirstResponder();
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(this, kit::Keyboard::willShowNotification);
    center.removeObserver(this, kit::Keyboard::willHideNotification);
}

void QVToolboxChatViewController::placeBelowInputBar()
{
    stopButton->setOrigin({stopButton->frame().x, chatV->frame().y - 22 - 42});
    safeBottomView->setOrigin({safeBottomView->frame().x, chatV->frame().maxY()});
}

void QVToolboxChatViewController::keyboardWillChangeWithNotif(const kit::Notification& notification)
{
    // While the voice overlay is up, the voice input moves the overlay's buttons itself.
    const auto info = kit::Keyboard::info(notification);
    if (!info || chatOrVoice)
        return;
    const double K = info->endFrame.height;
    const kit::Rect table = chatTabV->frame();
    chatTabV->setFrame({table.x, table.y, table.width, kScreenHeight() - (statusBarHeight() + 44) - chatV->frame().height - K});
    chatV->setOrigin({chatV->frame().x, chatTabV->frame().maxY()});
    placeBelowInputBar();
    if (!sendFrameModels.empty())
        scrollToEnd(true);
}

void QVToolboxChatViewController::keyboardwillhiddenWithNoti(const kit::Notification& notification)
{
    const auto info = kit::Keyboard::info(notification);
    if (!info || chatOrVoice)
        return;
    QPointer<QVToolboxChatViewController> weak(this);
    kit::View::animate(info->duration, [weak] {
        if (!weak)
            return;
        const kit::Rect table = weak->chatTabV->frame();
        weak->chatTabV->setFrame({table.x, table.y, table.width,
                                  kScreenHeight() - (statusBarHeight() + 44) - weak->chatV->frame().height
                                      - bottomSafeAreaInset()});
        weak->chatV->setOrigin({weak->chatV->frame().x, weak->chatTabV->frame().maxY()});
        weak->placeBelowInputBar();
    });
}

// ---- input --------------------------------------------------------------------------------------

bool QVToolboxChatViewController::shouldChangeTextInRange(kit::TextView* view, kit::Range, const QString& text)
{
    if (view != chatTextV)
        return true;
    if (!networkAvailable.load()) {
        showToast(L("chatNetLost"));
        return false;
    }
    if (text != QLatin1String("\n"))
        return true;
    if (!rightButton->isUserInteractionEnabled())
        return false;
    const QString typed = chatTextV->text();
    if (!typed.isEmpty())
        sendButtonClickWithText(typed);
    else
        showToast(L("mavroSendEmptyMsg"));
    return false;
}

void QVToolboxChatViewController::textViewDidChange(kit::TextView* view)
{
    if (view != chatTextV)
        return;
    chatLabel->setViewHidden(!chatTextV->text().isEmpty());
    const double h = fittingInputHeight();
    if (h != chatTextV->frame().height)
        refitInputBar(h, true);
}

double QVToolboxChatViewController::fittingInputHeight() const
{
    const double fits = chatTextV->sizeThatFits({chatTextV->frame().width, kInputMaxHeight}).height;
    return std::clamp(fits, kInputMinHeight, kInputMaxHeight);
}

void QVToolboxChatViewController::refitInputBar(double h, bool animated)
{
    const auto refit = [this, h, animated] {
        const double oldBarHeight = chatV->frame().height;
        const kit::Rect input = chatTextV->frame();
        chatTextV->setFrame({input.x, input.y, input.width, h});
        const kit::Rect bar = chatV->frame();
        chatV->setFrame({bar.x, bar.y, bar.width, h + 6});
        chatBtn->setOrigin({chatBtn->frame().x, animated ? chatV->frame().height - 7 - 36 : 7});
        const kit::Rect table = chatTabV->frame();
        chatTabV->setFrame({table.x, table.y, table.width, table.height - (h + 6 - oldBarHeight)});
        chatV->setOrigin({chatV->frame().x, chatTabV->frame().maxY()});
        placeBelowInputBar();
        if (animated && !sendFrameModels.empty())
            scrollToEnd(true);
    };
    if (animated)
        kit::View::animate(0.3, refit);
    else
        refit();
}

bool QVToolboxChatViewController::shouldReceiveTouch(kit::GestureRecognizer*, const kit::Touch& touch)
{
    if (kit::TableViewCell::isContentView(touch.view))
        return touch.viewTag() != 100;
    return true;
}

// ---- table --------------------------------------------------------------------------------------

int QVToolboxChatViewController::numberOfSectionsInTableView(kit::TableView*) { return QVChatRows::numberOfSections(); }

int QVToolboxChatViewController::numberOfRowsInSection(kit::TableView*, int section)
{
    return QVChatRows::numberOfRows(sendFrameModels, section);
}

kit::TableViewCell* QVToolboxChatViewController::cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path)
{
    QPointer<QVToolboxChatViewController> weak(this);
    return QVChatRows::cell(
        table, sendFrameModels, path,
        [weak](const std::shared_ptr<QVChatModel>& record) {
            if (weak)
                weak->copyRowText(record);
        },
        [weak] {
            if (weak)
                weak->chatTabVTap();
        });
}

std::optional<double> QVToolboxChatViewController::heightForRowAtIndexPath(kit::TableView*, kit::IndexPath path)
{
    return QVChatRows::rowHeight(sendFrameModels, path);
}

std::optional<double> QVToolboxChatViewController::heightForHeaderInSection(kit::TableView*, int section)
{
    return QVChatRows::headerHeight(section);
}

kit::View* QVToolboxChatViewController::viewForHeaderInSection(kit::TableView*, int section)
{
    return QVChatRows::headerView(section);
}

std::optional<double> QVToolboxChatViewController::heightForFooterInSection(kit::TableView*, int)
{
    return QVChatRows::footerHeight();
}

kit::View* QVToolboxChatViewController::viewForFooterInSection(kit::TableView*, int) { return QVChatRows::footerView(); }

void QVToolboxChatViewController::scrollToEnd(bool animated) { QVChatRows::scrollToEnd(chatTabV, animated); }

// ---- the send road ------------------------------------------------------------------------------

void QVToolboxChatViewController::sendButtonClickWithText(const QString& text)
{
    auto question = std::make_shared<QVChatModel>();
    question->content = text;
    question->type = 0;
    chatModels.push_back(question);
    auto questionFrame = std::make_shared<QVChatFrameModel>();
    questionFrame->setChatModel(question);
    sendFrameModels.push_back(questionFrame);

    auto waiting = std::make_shared<QVChatModel>();
    waiting->type = 2;
    chatModels.push_back(waiting);
    auto waitingFrame = std::make_shared<QVChatFrameModel>();
    waitingFrame->setChatModel(waiting);
    sendFrameModels.push_back(waitingFrame);

    if (rightButton->isViewHidden())
        setClearHidden(false);
    chatTextV->setText(QString());
    setClearEnabled(false);
    chatBtn->setUserInteractionEnabled(false);
    chatLabel->setViewHidden(!chatTextV->text().isEmpty());

    const double h = fittingInputHeight();
    if (h != chatTextV->frame().height)
        refitInputBar(h, false);

    emptyModel = std::make_shared<QVChatModel>();
    emptyFModel = std::make_shared<QVChatFrameModel>();
    wordsAddText.clear();
    emptyModel->type = 1;
    chatModels.push_back(emptyModel);
    emptyFModel->setChatModel(emptyModel);
    sendFrameModels.push_back(emptyFModel);

    chatTabV->reloadData();
    scrollToEnd(true);

    // The prompt and the text as one message; the row shows the text alone.
    const QString content = toolBoxContentPrefix + text;
    QPointer<QVToolboxChatViewController> weak(this);
    QVNetworkRequest::postRequest(QVUrl::tokenUrl(), std::nullopt,
                                  [weak, content](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
                                      handleTokenReply(weak, content, data, success);
                                  });
}

void QVToolboxChatViewController::handleTokenReply(QPointer<QVToolboxChatViewController> screen, const QString& content,
                                                   const std::optional<QByteArray>& data, bool success)
{
    const std::optional<QString> token = QVChatRoad::accessToken(data.value_or(QByteArray()), success && data);
    if (!token) {
        if (screen)
            screen->finishReply(true);
        return;
    }
    QVNetworkRequest::postJsonRequest(
        QVUrl::chatUrl(*token), QJsonObject{{QStringLiteral("messages"), QVChatRoad::singleMessage(content)}},
        [screen](const auto&, const auto&, const std::optional<QByteArray>& body, bool ok) {
            if (screen)
                screen->handleChatReply(body, ok);
        });
}

void QVToolboxChatViewController::handleChatReply(const std::optional<QByteArray>& data, bool success)
{
    const std::optional<QString> result = QVChatRoad::chatResult(data.value_or(QByteArray()), success && data);
    if (!result) {
        finishReply(true);
        return;
    }
    wordsOnes = QVChatRoad::splitCharacters(*result);
    wordsTimer = QVTimer::scheduledTimer(this, &QVToolboxChatViewController::wordsShowOneByOne, {}, true, kRevealInterval);
    wordsTimer->appleTimer->fire();
}

void QVToolboxChatViewController::wordsShowOneByOne()
{
    wordsAdd += 1;
    if (wordsAdd == int(wordsOnes.size())) {
        stopRevealTimer();
        finishReply(false);
        return;
    }
    if (wordsAdd < int(wordsOnes.size()))
        wordsAddText += wordsOnes[wordsAdd];
    emptyModel->content = wordsAddText;
    stopButton->setViewHidden(false);
    emptyFModel->setChatModel(emptyModel);
    if (!wordsAddText.isEmpty())
        removeLoadingRow();
    chatTabV->reloadData();
    if (!sendFrameModels.empty())
        scrollToEnd(true);
}

void QVToolboxChatViewController::removeLoadingRow()
{
    const std::size_t count = sendFrameModels.size();
    if (count >= 2 && sendFrameModels[count - 2]->chatModel()->type == 2)
        sendFrameModels.erase(sendFrameModels.end() - 2);
}

void QVToolboxChatViewController::stopRevealTimer()
{
    if (wordsTimer) {
        wordsTimer->appleTimer->invalidate();
        wordsTimer.reset();
    }
    wordsAdd = -1;
    wordsAddText.clear();
}

void QVToolboxChatViewController::finishReply(bool failed)
{
    stopRevealTimer();
    if (failed)
        showReplyFailure();
    saveChatAndRestoreInput();
}

void QVToolboxChatViewController::showReplyFailure()
{
    emptyModel->content = L("createResultFailed");
    emptyFModel->setChatModel(emptyModel);
    const std::size_t count = sendFrameModels.size();
    if (count >= 2 && sendFrameModels[count - 2]->chatModel()->type == 2) {
        sendFrameModels.erase(sendFrameModels.end() - 2);
        QPointer<QVToolboxChatViewController> weak(this);
        kit::Dispatch::mainAsync([weak] {
            if (!weak)
                return;
            weak->chatTabV->reloadData();
            if (!weak->sendFrameModels.empty())
                weak->scrollToEnd(true);
        });
    }
}

void QVToolboxChatViewController::saveChatAndRestoreInput()
{
    saveChatRecords();
    QPointer<QVToolboxChatViewController> weak(this);
    kit::Dispatch::mainAsync([weak] {
        if (weak)
            weak->restoreChatInput();
    });
}

void QVToolboxChatViewController::saveChatRecords()
{
    QVChatModels records;
    for (const auto& frame : sendFrameModels)
        records.push_back(frame->chatModel());
    kit::Dispatch::globalAsync(QVSaveReadToolboxTool::saveModelsTask(records, plistName));
}

void QVToolboxChatViewController::restoreChatInput()
{
    setClearEnabled(true);
    chatBtn->setUserInteractionEnabled(true);
    stopButton->setViewHidden(true);
}

void QVToolboxChatViewController::stopButtonClick()
{
    stopRevealTimer();
    if (!sendFrameModels.empty()) {
        const auto& last = sendFrameModels.back();
        last->chatModel()->stop = true;
        last->setChatModel(last->chatModel());
        chatTabV->reloadData();
        scrollToEnd(true);
    }
    saveChatAndRestoreInput();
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
    QVSaveReadToolboxTool::saveModels(chatModels, plistName);
}

void QVToolboxChatViewController::copyRowText(const std::shared_ptr<QVChatModel>& record)
{
    kit::Pasteboard::general().setString(record->content);
    showToast(L("chatLanguageCopied"));
}

void QVToolboxChatViewController::chatTabVTap() { chatTextV->resignFirstResponder(); }
