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
    : QVChatInputScreen(owner)
    , emptyModel(std::make_shared<QVChatModel>())
    , emptyFModel(std::make_shared<QVChatFrameModel>())
{
}

QVChatRoadScreen::~QVChatRoadScreen()
{
    screenGone->store(true);
    stopRevealTimer();
}

void QVChatRoadScreen::onMainWhileAlive(std::function<void()> step)
{
    QPointer<QObject> weak(screenObject());
    kit::Dispatch::mainAsync([weak, step = std::move(step)] {
        if (weak)
            step();
    });
}

// ---- set-up -------------------------------------------------------------------------------------

void QVChatRoadScreen::layOutStoredRows(std::function<std::optional<QVChatModels>(const std::atomic<bool>*)> read,
                                        std::function<void(std::optional<QVChatModels> stored, Frames frames)> install)
{
    // Reading and laying out a long conversation takes far longer than a frame. Once the screen
    // is gone nobody will see the rows, so the work stops early and quitting does not wait for it.
    constexpr size_t kRowsBetweenLooks = 256;
    QPointer<QObject> weak(screenObject());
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

// ---- table --------------------------------------------------------------------------------------

QVBubbleFrameModel& QVChatRoadScreen::frameAtRow(int row) const { return *sendFrameModels[std::size_t(row)]; }

kit::TableViewCell* QVChatRoadScreen::cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path)
{
    QPointer<QObject> weak(screenObject());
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

// ---- the road -----------------------------------------------------------------------------------

void QVChatRoadScreen::addQuestionRows(const QString& text, std::function<void()> request)
{
    answerUnderWay = true;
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
    // On disk before the request goes, so before any of its answer shows: whatever ends the
    // process, the question stays. A slow disk only delays the answer.
    saveChatRecords([this, request = std::move(request)] {
        if (answerUnderWay)
            request();
    });
}

std::function<void()> QVChatRoadScreen::onMainOnceSaved(std::function<void()> saved)
{
    if (!saved)
        return {};
    QPointer<QObject> weak(screenObject());
    // Ordered by the save's completion: the main thread goes on meanwhile, never waits for it.
    return [weak, saved = std::move(saved)] {
        kit::Dispatch::mainAsync([weak, saved] {
            if (weak)
                saved();
        });
    };
}

void QVChatRoadScreen::handleChatReply(const std::optional<QByteArray>& data, bool success)
{
    if (!answerUnderWay)
        return;
    const std::optional<QString> result = QVChatRoad::chatResult(data.value_or(QByteArray()), success && data);
    if (!result) {
        finishReply(true);
        return;
    }
    wordsOnes = QVChatRoad::splitCharacters(*result);
    // The timer holds the screen weakly and stops ticking once it is gone.
    wordsTimer = QVTimer::scheduledTimer(screenObject(), [this](QObject*) { wordsShowOneByOne(); }, {}, true, kRevealInterval);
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
    if (!std::exchange(answerUnderWay, false))
        return;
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

void QVChatRoadScreen::stopAnswer()
{
    answerUnderWay = false;
    stopRevealTimer();
    markLastRowStopped();
}

void QVChatRoadScreen::stopButtonClick()
{
    stopAnswer();
    saveChatAndRestoreInput();
}

void QVChatRoadScreen::applicationWillTerminate()
{
    // The question is on disk since it was sent; what was shown of its answer is saved as a
    // stop saves it, and the application waits for that save before the process goes. An answer
    // still awaited leaves the question and an empty stopped answer, not a row that waits.
    if (!answerUnderWay)
        return;
    removeLoadingRow();
    stopAnswer();
    saveChatRecords();
}

QVChatModels QVChatRoadScreen::recordsToSave() const
{
    return answerUnderWay ? recordsWithAnswerStopped() : recordsOnScreen();
}

QVChatModels QVChatRoadScreen::recordsBeforeQuestion() const
{
    QVChatModels records = recordsOnScreen();
    const auto question = std::find_if(records.rbegin(), records.rend(), [](const auto& record) { return record->type == 0; });
    if (question != records.rend())
        records.erase(std::prev(question.base()), records.end());
    return records;
}

void QVChatRoadScreen::copyRowText(const std::shared_ptr<QVChatModel>& record)
{
    kit::Pasteboard::general().setString(record->content);
    showToast(L("chatLanguageCopied"));
}
