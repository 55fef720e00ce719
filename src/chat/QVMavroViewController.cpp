#include "chat/QVMavroViewController.h"

#include "chat/QVChatFrameModel.h"
#include "chat/QVChatHeadV.h"
#include "chat/QVChatRoad.h"
#include "chat/QVChatRows.h"
#include "chat/QVChatVoiceInput.h"
#include "model/QVSaveReadChatTool.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVNetworkRequest.h"
#include "services/QVTimer.h"
#include "services/QVToast.h"
#include "services/QVUrl.h"
#include "services/QVUserInfo.h"

#include "kit/Button.h"
#include "kit/Dispatch.h"
#include "kit/ImageView.h"
#include "kit/Keyboard.h"
#include "kit/Label.h"
#include "kit/NotificationCenter.h"
#include "kit/Pasteboard.h"
#include "kit/TableView.h"
#include "kit/TextView.h"

#include <QJsonObject>
#include <algorithm>
#include <utility>

namespace {
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }
} // namespace

QVMavroViewController::QVMavroViewController()
    : emptyModel(std::make_shared<QVChatModel>())
    , emptyFModel(std::make_shared<QVChatFrameModel>())
    , headerText(L("chatMotionSay"))
{
}

QVMavroViewController::~QVMavroViewController()
{
    stopRevealTimer();
    if (headTimer) {
        headTimer->appleTimer->invalidate();
        headTimer.reset();
    }
}

// ---- loading ------------------------------------------------------------------------------------

void QVMavroViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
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
    rightButton->setOrigin({W - 10 - rightButton->frame().width, rightButton->frame().y});
    rightButton->setCenter({rightButton->center().x, navBottomView->frame().height / 2});
    rightButton->setCornerRadius(rightButton->frame().height / 2);
    rightButton->setClipsToBounds(true);
    rightButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { clearClick(); });

    chatTabV = new kit::TableView(kit::Rect{0, S + 44, W, H - (S + 44) - 50 - (B + 49)});
    chatTabV->setBackgroundColor(Qt::transparent);
    chatTabV->setDataSource(this);
    chatTabV->setDelegate(this);
    chatTabV->setSeparatorStyle(kit::TableView::SeparatorStyle::None);
    chatTabV->setShowsVerticalScrollIndicator(false);
    root->addSubview(chatTabV);
    auto* tap = new kit::TapGestureRecognizer;
    tap->addTarget(this, [this](kit::GestureRecognizer*) { chatTabVTap(); });
    tap->setDelegate(this);
    chatTabV->addGestureRecognizer(tap);

    chatV = new kit::View(kit::Rect{0, chatTabV->frame().maxY(), W, 50});
    chatV->setBackgroundColor(Qt::transparent);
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
    chatVoiceBtn->setBackgroundColor(initWithColor(QStringLiteral("#31C4B7")));
    chatVoiceBtn->setTitle(L("chatHoldToSpeak"));
    chatVoiceBtn->setTitleFont(kit::Font::systemFont(15, kit::Font::Weight::Medium));
    chatVoiceBtn->setTitleColor(initWithColor(QStringLiteral("#FDF7FF")));
    chatVoiceBtn->setViewHidden(true);

    stopButton = new kit::Button(kit::Rect{W * 0.5 - 66, chatV->frame().y - 22 - 42, 132, 42});
    stopButton->setImage(kit::Image::named(L("chatStopReplyImage")));
    stopButton->setViewHidden(true);
    stopButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { stopButtonClick(); });
    root->addSubview(stopButton);

    chatVoice = new QVChatVoiceInput(QVChatVoiceInput::hostOf(this, [] {
        return kScreenHeight() - (statusBarHeight() + 44) - 50 - (bottomSafeAreaInset() + 49);
    }), this);
}

void QVMavroViewController::loadChatHistory()
{
    checkUserInfo();
    chatTabV->setTableHeaderView(headV);
    headerOnes = QVChatRoad::splitCharacters(headerText);

    // Reading and laying out a long conversation takes far longer than a frame, so both run on a
    // global queue. Until the rows are in, the clear button takes no touches, and with it the
    // return key and hold-to-talk: no question can start before the stored rows are installed.
    loadingHistory = true;
    rightButton->setViewHidden(true);
    rightButton->setUserInteractionEnabled(false);
    QPointer<QVMavroViewController> weak(this);
    kit::Dispatch::globalAsync([weak] {
        auto stored = std::make_shared<std::optional<QVChatModels>>(QVSaveReadChatTool::readModels());
        auto frames = std::make_shared<std::vector<std::shared_ptr<QVChatFrameModel>>>();
        if (*stored) {
            frames->reserve((*stored)->size());
            for (const auto& record : **stored) {
                auto frame = std::make_shared<QVChatFrameModel>();
                frame->setChatModel(record);
                frames->push_back(std::move(frame));
            }
        }
        kit::Dispatch::mainAsync([weak, stored, frames] {
            if (weak)
                weak->showChatHistory(std::move(*stored), std::move(*frames));
        });
    });
}

void QVMavroViewController::showChatHistory(std::optional<QVChatModels> stored,
                                            std::vector<std::shared_ptr<QVChatFrameModel>> frames)
{
    loadingHistory = false;
    if (!headV) // the view went before the controller
        return;
    if (!questionUnderWay)
        rightButton->setUserInteractionEnabled(true);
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
    if (std::exchange(saveAfterLoad, false))
        saveChatRecords();
}

void QVMavroViewController::startHeaderTimer()
{
    headTimer = QVTimer::scheduledTimer(this, &QVMavroViewController::headerTimerStart, {}, true, kGreetingInterval);
    headTimer->appleTimer->fire();
}

void QVMavroViewController::headerTimerStart()
{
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
    auto& center = kit::NotificationCenter::defaultCenter();
    center.addObserver(this, kit::Keyboard::willShowNotification, nullptr,
                       [this](const kit::Notification& n) { keyboardWillChangeWithNotif(n); });
    center.addObserver(this, kit::Keyboard::willHideNotification, nullptr,
                       [this](const kit::Notification& n) { keyboardwillhiddenWithNoti(n); });
}

void QVMavroViewController::viewDidDisappear(bool animated)
{
    QVBaseMainViewController::viewDidDisappear(animated);
    chatTextV->resignFirstResponder();
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(this, kit::Keyboard::willShowNotification);
    center.removeObserver(this, kit::Keyboard::willHideNotification);
}

void QVMavroViewController::keyboardWillChangeWithNotif(const kit::Notification& notification)
{
    const auto info = kit::Keyboard::info(notification);
    if (!info || chatOrVoice)
        return;
    // A desktop has no on-screen keyboard (a zero-height frame): the bar then stays above the
    // tab bar instead of sliding under it.
    const double K = std::max(info->endFrame.height, bottomSafeAreaInset() + 49);
    const kit::Rect table = chatTabV->frame();
    chatTabV->setFrame({table.x, table.y, table.width, kScreenHeight() - (statusBarHeight() + 44) - chatV->frame().height - K});
    chatV->setOrigin({chatV->frame().x, chatTabV->frame().maxY()});
    stopButton->setOrigin({stopButton->frame().x, chatV->frame().y - 22 - 42});
    if (!sendFrameModels.empty())
        scrollToEnd(true);
}

void QVMavroViewController::keyboardwillhiddenWithNoti(const kit::Notification& notification)
{
    const auto info = kit::Keyboard::info(notification);
    if (!info || chatOrVoice)
        return;
    QPointer<QVMavroViewController> weak(this);
    kit::View::animate(info->duration, [weak] {
        if (!weak)
            return;
        const kit::Rect table = weak->chatTabV->frame();
        weak->chatTabV->setFrame({table.x, table.y, table.width,
                                  kScreenHeight() - (statusBarHeight() + 44) - weak->chatV->frame().height
                                      - (bottomSafeAreaInset() + 49)});
        weak->chatV->setOrigin({weak->chatV->frame().x, weak->chatTabV->frame().maxY()});
        weak->stopButton->setOrigin({weak->stopButton->frame().x, weak->chatV->frame().y - 22 - 42});
    });
}

// ---- input --------------------------------------------------------------------------------------

bool QVMavroViewController::shouldChangeTextInRange(kit::TextView* view, kit::Range, const QString& text)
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

void QVMavroViewController::textViewDidChange(kit::TextView* view)
{
    if (view != chatTextV)
        return;
    chatLabel->setViewHidden(!chatTextV->text().isEmpty());
    const double h = fittingInputHeight();
    if (h != chatTextV->frame().height)
        refitInputBar(h, true);
}

double QVMavroViewController::fittingInputHeight() const
{
    const double fits = chatTextV->sizeThatFits({chatTextV->frame().width, kInputMaxHeight}).height;
    return std::clamp(fits, kInputMinHeight, kInputMaxHeight);
}

void QVMavroViewController::refitInputBar(double h, bool animated)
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
        stopButton->setOrigin({stopButton->frame().x, chatV->frame().y - 22 - 42});
        if (animated && !sendFrameModels.empty())
            scrollToEnd(true);
    };
    if (animated)
        kit::View::animate(0.3, refit);
    else
        refit();
}

bool QVMavroViewController::shouldReceiveTouch(kit::GestureRecognizer*, const kit::Touch& touch)
{
    if (kit::TableViewCell::isContentView(touch.view))
        return touch.viewTag() != 100;
    return true;
}

// ---- table --------------------------------------------------------------------------------------

int QVMavroViewController::numberOfSectionsInTableView(kit::TableView*) { return QVChatRows::numberOfSections(); }

int QVMavroViewController::numberOfRowsInSection(kit::TableView*, int section)
{
    return QVChatRows::numberOfRows(sendFrameModels, section);
}

kit::TableViewCell* QVMavroViewController::cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path)
{
    QPointer<QVMavroViewController> weak(this);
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

std::optional<double> QVMavroViewController::heightForRowAtIndexPath(kit::TableView*, kit::IndexPath path)
{
    return QVChatRows::rowHeight(sendFrameModels, path);
}

std::optional<double> QVMavroViewController::heightForHeaderInSection(kit::TableView*, int section)
{
    return QVChatRows::headerHeight(section);
}

kit::View* QVMavroViewController::viewForHeaderInSection(kit::TableView*, int section)
{
    return QVChatRows::headerView(section);
}

std::optional<double> QVMavroViewController::heightForFooterInSection(kit::TableView*, int)
{
    return QVChatRows::footerHeight();
}

kit::View* QVMavroViewController::viewForFooterInSection(kit::TableView*, int) { return QVChatRows::footerView(); }

void QVMavroViewController::scrollToEnd(bool animated) { QVChatRows::scrollToEnd(chatTabV, animated); }

// ---- the send road ------------------------------------------------------------------------------

void QVMavroViewController::sendButtonClickWithText(const QString& text)
{
    questionUnderWay = true;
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

    headV->setUserInteractionEnabled(false);
    rightButton->setViewHidden(false);
    chatTextV->setText(QString());
    rightButton->setUserInteractionEnabled(false);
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

    QPointer<QVMavroViewController> weak(this);
    QVNetworkRequest::postRequest(QVUrl::tokenUrl(), std::nullopt,
                                  [weak, text](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
                                      if (weak)
                                          weak->handleTokenReply(text, data, success);
                                  });
}

void QVMavroViewController::handleTokenReply(const QString& question, const std::optional<QByteArray>& data, bool success)
{
    const std::optional<QString> token = QVChatRoad::accessToken(data.value_or(QByteArray()), success && data);
    if (!token) {
        finishReply(true);
        return;
    }
    emptyModels = chatModels;
    const QJsonArray messages = QVChatRoad::historyMessages(chatModels, question, L("createResultFailed"));

    QPointer<QVMavroViewController> weak(this);
    QVNetworkRequest::postJsonRequest(QVUrl::chatUrl(*token), QJsonObject{{QStringLiteral("messages"), messages}},
                                      [weak](const auto&, const auto&, const std::optional<QByteArray>& body, bool ok) {
                                          if (weak)
                                              weak->handleChatReply(body, ok);
                                      });
}

void QVMavroViewController::handleChatReply(const std::optional<QByteArray>& data, bool success)
{
    const std::optional<QString> result = QVChatRoad::chatResult(data.value_or(QByteArray()), success && data);
    if (!result) {
        finishReply(true);
        return;
    }
    wordsOnes = QVChatRoad::splitCharacters(*result);
    wordsTimer = QVTimer::scheduledTimer(this, &QVMavroViewController::wordsShowOneByOne, {}, true, kRevealInterval);
    wordsTimer->appleTimer->fire();
}

void QVMavroViewController::wordsShowOneByOne()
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

void QVMavroViewController::removeLoadingRow()
{
    const std::size_t count = sendFrameModels.size();
    if (count >= 2 && sendFrameModels[count - 2]->chatModel()->type == 2)
        sendFrameModels.erase(sendFrameModels.end() - 2);
}

void QVMavroViewController::stopRevealTimer()
{
    if (wordsTimer) {
        wordsTimer->appleTimer->invalidate();
        wordsTimer.reset();
    }
    wordsAdd = -1;
    wordsAddText.clear();
}

void QVMavroViewController::finishReply(bool failed)
{
    stopRevealTimer();
    if (failed)
        showReplyFailure();
    saveChatAndRestoreInput();
}

void QVMavroViewController::showReplyFailure()
{
    scheduleRestoreChatInput();
    QPointer<QVMavroViewController> weak(this);
    emptyModel->content = L("createResultFailed");
    emptyFModel->setChatModel(emptyModel);
    const std::size_t count = sendFrameModels.size();
    if (count >= 2 && sendFrameModels[count - 2]->chatModel()->type == 2) {
        sendFrameModels.erase(sendFrameModels.end() - 2);
        kit::Dispatch::mainAsync([weak] {
            if (!weak)
                return;
            weak->chatTabV->reloadData();
            if (!weak->sendFrameModels.empty())
                weak->scrollToEnd(true);
        });
    }
}

void QVMavroViewController::saveChatAndRestoreInput()
{
    saveChatRecords();
    scheduleRestoreChatInput();
}

void QVMavroViewController::saveChatRecords()
{
    // Until the stored rows are in, a write would lose them: it waits for them.
    if (loadingHistory) {
        saveAfterLoad = true;
        return;
    }
    QVChatModels records;
    for (const auto& frame : sendFrameModels)
        records.push_back(frame->chatModel());
    kit::Dispatch::globalAsync(QVSaveReadChatTool::saveModelsTask(records));
}

void QVMavroViewController::scheduleRestoreChatInput()
{
    QPointer<QVMavroViewController> weak(this);
    kit::Dispatch::mainAsync([weak] {
        if (weak)
            weak->restoreChatInput();
    });
}

void QVMavroViewController::restoreChatInput()
{
    questionUnderWay = false;
    if (!loadingHistory)
        rightButton->setUserInteractionEnabled(true);
    if (headV)
        headV->setUserInteractionEnabled(true);
    stopButton->setViewHidden(true);
    chatBtn->setUserInteractionEnabled(true);
}

void QVMavroViewController::stopButtonClick()
{
    stopRevealTimer();
    if (!sendFrameModels.empty()) {
        const auto& last = sendFrameModels.back();
        last->chatModel()->stop = true;
        last->setChatModel(last->chatModel());
        chatTabV->reloadData();
        scrollToEnd(true);
    }
    saveChatRecords();
    scheduleRestoreChatInput();
}

void QVMavroViewController::clearClick()
{
    sendFrameModels.clear();
    chatModels.clear();
    chatTabV->reloadData();
    headV->setUserInteractionEnabled(true);
    rightButton->setViewHidden(true);
    stopRevealTimer();
    QVSaveReadChatTool::saveModels({});
}

void QVMavroViewController::copyRowText(const std::shared_ptr<QVChatModel>& record)
{
    kit::Pasteboard::general().setString(record->content);
    showToast(L("chatLanguageCopied"));
}

void QVMavroViewController::chatTabVTap() { chatTextV->resignFirstResponder(); }
