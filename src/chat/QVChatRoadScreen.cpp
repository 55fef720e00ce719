#include "chat/QVChatRoadScreen.h"

#include "chat/QVChatFrameModel.h"
#include "chat/QVChatRoad.h"
#include "chat/QVChatRows.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVTimer.h"
#include "services/QVToast.h"

#include "kit/ui/Button.h"
#include "kit/core/Dispatch.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/core/Memory.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace {
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }
} // namespace

QVChatRoadScreen::QVChatRoadScreen(QObject* owner)
    : emptyModel(std::make_shared<QVChatModel>())
    , emptyFModel(std::make_shared<QVChatFrameModel>())
    , owner(owner)
{
}

QVChatRoadScreen::~QVChatRoadScreen()
{
    screenGone->store(true);
    // The view goes after this part of the screen, and its input losing focus posts will-hide:
    // no block may reach the screen from here on.
    kit::NotificationCenter::defaultCenter().removeObserver(owner);
    stopRevealTimer();
}

void QVChatRoadScreen::onMainWhileAlive(std::function<void()> step)
{
    QPointer<QObject> weak(owner);
    kit::Dispatch::mainAsync([weak, step = std::move(step)] {
        if (weak)
            step();
    });
}

// ---- set-up -------------------------------------------------------------------------------------

void QVChatRoadScreen::setUpChatTable(kit::View* root, kit::Rect frame, const QColor& background)
{
    chatTabV = new kit::TableView(frame);
    chatTabV->setBackgroundColor(background);
    chatTabV->setDataSource(this);
    chatTabV->setDelegate(this);
    chatTabV->setSeparatorStyle(kit::TableView::SeparatorStyle::None);
    chatTabV->setShowsVerticalScrollIndicator(false);
    root->addSubview(chatTabV);
    auto* tap = new kit::TapGestureRecognizer;
    tap->addTarget(owner, [this](kit::GestureRecognizer*) { chatTabVTap(); });
    tap->setDelegate(this);
    chatTabV->addGestureRecognizer(tap);
}

void QVChatRoadScreen::setUpInputBar(kit::View* root, const QColor& barBackground, const QColor& talkBackground)
{
    const double W = kScreenWidth();
    chatV = new kit::View(kit::Rect{0, chatTabV->frame().maxY(), W, 50});
    chatV->setBackgroundColor(barBackground);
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
    chatVoiceBtn->setBackgroundColor(talkBackground);
    chatVoiceBtn->setTitle(L("chatHoldToSpeak"));
    chatVoiceBtn->setTitleFont(kit::Font::systemFont(15, kit::Font::Weight::Medium));
    chatVoiceBtn->setTitleColor(initWithColor(QStringLiteral("#FDF7FF")));
    chatVoiceBtn->setViewHidden(true);

    stopButton = new kit::Button(kit::Rect{W * 0.5 - 66, chatV->frame().y - 22 - 42, 132, 42});
    stopButton->setImage(kit::Image::named(L("chatStopReplyImage")));
    stopButton->setViewHidden(true);
    stopButton->addTarget(owner, kit::Button::TouchUpInside, [this](kit::Button*) { stopButtonClick(); });
    root->addSubview(stopButton);
}

void QVChatRoadScreen::layOutStoredRows(std::function<std::optional<QVChatModels>(const std::atomic<bool>*)> read,
                                        std::function<void(std::optional<QVChatModels> stored, Frames frames)> install)
{
    // Reading and laying out a long conversation takes far longer than a frame. Once the screen
    // is gone nobody will see the rows, so the work stops early and quitting does not wait for it.
    constexpr size_t kRowsBetweenLooks = 256;
    QPointer<QObject> weak(owner);
    kit::Dispatch::globalAsync([weak, gone = screenGone, read = std::move(read), install = std::move(install)] {
        auto stored = std::make_shared<std::optional<QVChatModels>>(read(gone.get()));
        if (gone->load())
            return;
        auto frames = std::make_shared<Frames>();
        if (*stored) {
            frames->reserve((*stored)->size());
            for (const auto& record : **stored) {
                if (frames->size() % kRowsBetweenLooks == 0 && gone->load())
                    return;
                auto frame = std::make_shared<QVChatFrameModel>();
                frame->setChatModel(record);
                frames->push_back(std::move(frame));
            }
        }
        // Reading let go of far more than it kept; that memory is this thread's to give back.
        kit::Memory::returnFreedMemory();
        kit::Dispatch::mainAsync([weak, install, stored, frames] {
            if (weak)
                install(std::move(*stored), std::move(*frames));
        });
    });
}

// ---- keyboard -----------------------------------------------------------------------------------

void QVChatRoadScreen::addKeyboardObservers()
{
    auto& center = kit::NotificationCenter::defaultCenter();
    center.addObserver(owner, kit::Keyboard::willShowNotification, nullptr,
                       [this](const kit::Notification& n) { keyboardWillChangeWithNotif(n); });
    center.addObserver(owner, kit::Keyboard::willHideNotification, nullptr,
                       [this](const kit::Notification& n) { keyboardwillhiddenWithNoti(n); });
}

void QVChatRoadScreen::removeKeyboardObservers()
{
    chatTextV->resignFirstResponder();
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(owner, kit::Keyboard::willShowNotification);
    center.removeObserver(owner, kit::Keyboard::willHideNotification);
}

double QVChatRoadScreen::keyboardBottom(double keyboardHeight) const
{
    return std::max(keyboardHeight, restingBottom());
}

void QVChatRoadScreen::placeBelowInputBar()
{
    stopButton->setOrigin({stopButton->frame().x, chatV->frame().y - 22 - 42});
}

void QVChatRoadScreen::keyboardWillShow(const kit::Notification& notification)
{
    // While the voice overlay is up, the voice input moves the overlay's buttons itself.
    const auto info = kit::Keyboard::info(notification);
    if (!info || chatOrVoice)
        return;
    const double K = keyboardBottom(info->endFrame.height);
    const kit::Rect table = chatTabV->frame();
    chatTabV->setFrame({table.x, table.y, table.width, kScreenHeight() - (statusBarHeight() + 44) - chatV->frame().height - K});
    chatV->setOrigin({chatV->frame().x, chatTabV->frame().maxY()});
    placeBelowInputBar();
    if (!sendFrameModels.empty())
        scrollToEnd(true);
}

void QVChatRoadScreen::keyboardWillHide(const kit::Notification& notification)
{
    const auto info = kit::Keyboard::info(notification);
    if (!info || chatOrVoice)
        return;
    QPointer<QObject> weak(owner);
    kit::View::animate(info->duration, [weak, this] {
        if (!weak)
            return;
        const kit::Rect table = chatTabV->frame();
        chatTabV->setFrame({table.x, table.y, table.width,
                            kScreenHeight() - (statusBarHeight() + 44) - chatV->frame().height - restingBottom()});
        chatV->setOrigin({chatV->frame().x, chatTabV->frame().maxY()});
        placeBelowInputBar();
    });
}

// ---- input --------------------------------------------------------------------------------------

bool QVChatRoadScreen::shouldChangeTextInRange(kit::TextView* view, kit::Range, const QString& text)
{
    if (view != chatTextV)
        return true;
    if (!networkAvailable.load()) {
        showToast(L("chatNetLost"));
        return false;
    }
    if (text != QLatin1String("\n"))
        return true;
    if (!clearButton()->isUserInteractionEnabled())
        return false;
    const QString typed = chatTextV->text();
    if (!typed.isEmpty())
        sendButtonClickWithText(typed);
    else
        showToast(L("mavroSendEmptyMsg"));
    return false;
}

void QVChatRoadScreen::textViewDidChange(kit::TextView* view)
{
    if (view != chatTextV)
        return;
    chatLabel->setViewHidden(!chatTextV->text().isEmpty());
    const double h = fittingInputHeight();
    if (h != chatTextV->frame().height)
        refitInputBar(h, true);
}

double QVChatRoadScreen::fittingInputHeight() const
{
    const double fits = chatTextV->sizeThatFits({chatTextV->frame().width, kInputMaxHeight}).height;
    return std::clamp(fits, kInputMinHeight, kInputMaxHeight);
}

void QVChatRoadScreen::refitInputBar(double h, bool animated)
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

bool QVChatRoadScreen::shouldReceiveTouch(kit::GestureRecognizer*, const kit::Touch& touch)
{
    if (kit::TableViewCell::isContentView(touch.view))
        return touch.viewTag() != 100;
    return true;
}

// ---- table --------------------------------------------------------------------------------------

int QVChatRoadScreen::numberOfSectionsInTableView(kit::TableView*) { return QVChatRows::numberOfSections(); }

int QVChatRoadScreen::numberOfRowsInSection(kit::TableView*, int section)
{
    return QVChatRows::numberOfRows(sendFrameModels, section);
}

kit::TableViewCell* QVChatRoadScreen::cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path)
{
    QPointer<QObject> weak(owner);
    return QVChatRows::cell(
        table, sendFrameModels, path,
        [weak, this](const std::shared_ptr<QVChatModel>& record) {
            if (weak)
                copyRowText(record);
        },
        [weak, this] {
            if (weak)
                chatTabVTap();
        });
}

std::optional<double> QVChatRoadScreen::heightForRowAtIndexPath(kit::TableView*, kit::IndexPath path)
{
    return QVChatRows::rowHeight(sendFrameModels, path);
}

std::optional<double> QVChatRoadScreen::heightForHeaderInSection(kit::TableView*, int section)
{
    return QVChatRows::headerHeight(section);
}

kit::View* QVChatRoadScreen::viewForHeaderInSection(kit::TableView*, int section) { return QVChatRows::headerView(section); }

std::optional<double> QVChatRoadScreen::heightForFooterInSection(kit::TableView*, int) { return QVChatRows::footerHeight(); }

kit::View* QVChatRoadScreen::viewForFooterInSection(kit::TableView*, int) { return QVChatRows::footerView(); }

void QVChatRoadScreen::scrollToEnd(bool animated) { QVChatRows::scrollToEnd(chatTabV, animated); }

// ---- the road -----------------------------------------------------------------------------------

void QVChatRoadScreen::addQuestionRows(const QString& text)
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

    // Shown, but untouchable until the answer ends: Return and hold-to-talk wait for it too.
    if (clearButton()->isViewHidden())
        setClearHidden(false);
    chatTextV->setText(QString());
    clearButton()->setUserInteractionEnabled(false);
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
}

void QVChatRoadScreen::handleChatReply(const std::optional<QByteArray>& data, bool success)
{
    const std::optional<QString> result = QVChatRoad::chatResult(data.value_or(QByteArray()), success && data);
    if (!result) {
        finishReply(true);
        return;
    }
    wordsOnes = QVChatRoad::splitCharacters(*result);
    // The timer holds the screen weakly and stops ticking once it is gone.
    wordsTimer = QVTimer::scheduledTimer(owner, [this](QObject*) { wordsShowOneByOne(); }, {}, true, kRevealInterval);
    wordsTimer->appleTimer->fire();
}

void QVChatRoadScreen::wordsShowOneByOne()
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

void QVChatRoadScreen::removeLoadingRow()
{
    const std::size_t count = sendFrameModels.size();
    if (count >= 2 && sendFrameModels[count - 2]->chatModel()->type == 2)
        sendFrameModels.erase(sendFrameModels.end() - 2);
}

void QVChatRoadScreen::stopRevealTimer()
{
    if (wordsTimer) {
        wordsTimer->appleTimer->invalidate();
        wordsTimer.reset();
    }
    wordsAdd = -1;
    wordsAddText.clear();
}

void QVChatRoadScreen::finishReply(bool failed)
{
    stopRevealTimer();
    if (failed)
        showReplyFailure();
    saveChatAndRestoreInput();
}

void QVChatRoadScreen::showReplyFailure()
{
    emptyModel->content = L("createResultFailed");
    emptyFModel->setChatModel(emptyModel);
    const std::size_t count = sendFrameModels.size();
    if (count >= 2 && sendFrameModels[count - 2]->chatModel()->type == 2) {
        sendFrameModels.erase(sendFrameModels.end() - 2);
        onMainWhileAlive([this] {
            chatTabV->reloadData();
            if (!sendFrameModels.empty())
                scrollToEnd(true);
        });
    }
}

void QVChatRoadScreen::saveChatAndRestoreInput()
{
    saveChatRecords();
    scheduleRestoreChatInput();
}

void QVChatRoadScreen::scheduleRestoreChatInput()
{
    onMainWhileAlive([this] { restoreChatInput(); });
}

QVChatModels QVChatRoadScreen::recordsOnScreen() const
{
    QVChatModels records;
    records.reserve(sendFrameModels.size());
    for (const auto& frame : sendFrameModels)
        records.push_back(frame->chatModel());
    return records;
}

void QVChatRoadScreen::stopButtonClick()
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

void QVChatRoadScreen::copyRowText(const std::shared_ptr<QVChatModel>& record)
{
    kit::Pasteboard::general().setString(record->content);
    showToast(L("chatLanguageCopied"));
}

void QVChatRoadScreen::chatTabVTap() { chatTextV->resignFirstResponder(); }
