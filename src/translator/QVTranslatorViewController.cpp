/*
 * Runs the translator screen: a chat table of questions and streamed answers, a source and target
 * language bar, text and voice input, and reading answers aloud. A send adds the question, a
 * waiting row and an empty answer record and stores them. Once any needed login has supplied an
 * identifier, it opens an event stream on a pool thread. QVTranslatorStreamHandler sends each
 * piece back to the main queue with its answer's turn number, and every main-queue handler drops
 * work whose turn is no longer current. Pieces are batched and measured, and long growth goes to a
 * worker that breaks lines ahead. StreamState is shared by the screen, the stream task and the
 * handler under its lock; endStream empties it.
 */
#include "translator/QVTranslatorViewController.h"
#include "translator/QVTranslatorReply.h"

#include "app/QVNavigationController.h"
#include "chat/QVChatRows.h"
#include "chat/QVChatVoiceInput.h"
#include "chat/QVChatVoiceRecordView.h"
#include "chat/QVLoadingTableViewCell.h"
#include "model/QVSaveReadLanguageTool.h"
#include "services/QVAnswerLimit.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVNetworkRequest.h"
#include "services/QVToast.h"
#include "services/QVUrl.h"
#include "services/QVUserInfo.h"
#include "translator/QVLanguageFrameModel.h"
#include "translator/QVLanguagesViewController.h"
#include "translator/QVTranslatorTableViewCell.h"

#include "kit/core/Dispatch.h"
#include "kit/core/Semaphore.h"
#include "kit/core/Termination.h"
#include "kit/core/UserDefaults.h"
#include "kit/media/AudioSession.h"
#include "kit/media/SpeechRecognizer.h"
#include "kit/net/EventSource.h"
#include "kit/security/Keychain.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TableView.h"

#include <algorithm>
#include <QAbstractEventDispatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QThread>

// Diagnostics for ended or failed streams go to this category.
Q_LOGGING_CATEGORY(lcTranslator, "talqo.translator")

namespace {

// Shorthand for a localized string whose key is a Latin-1 literal.
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }

// Keychain account name under which the login identifier is kept.
const QString kUserUUID = QStringLiteral("userUUID");
// The piece that marks the end of an answer; it is never appended to the text.
const QString kDone = QStringLiteral("[DONE]");

// Names come back in key order, so index i lines up with the same index in appleTypes and param.
QStringList localizedNames(std::initializer_list<const char*> keys)
{
    QStringList names;
    for (const char* key : keys)
        names << L(key);
    return names;
}

} // namespace

// The screen's side of one answer's stream: it answers the client's callbacks on the client's
// thread, touching only the shared stream state there and handing everything else, with the
// answer's number, to the main queue.
class QVTranslatorStreamHandler final : public kit::EventHandler {
public:
    using StreamState = QVTranslatorViewController::StreamState;

    // The turn is fixed when the handler is made; every main-queue step carries it. The stream
    // state is held weakly, so a handler does not keep it alive.
    QVTranslatorStreamHandler(std::weak_ptr<StreamState> stream, QPointer<QVTranslatorViewController> screen, quint64 turn)
        : stream(std::move(stream)), screen(std::move(screen)), turn(turn)
    {
    }

    // Opening only sets hasConnect: the waiting task notices at its next time slice, without a
    // signal.
    void onOpened() override { connected(false); }

    // A close wakes the waiting task at once, then ends the answer on the main queue.
    void onClosed() override
    {
        connected(true);
        onMain([](QVTranslatorViewController* s, quint64 t) { s->handleStreamClosed(t); });
    }

    void onMessage(const QString&, const kit::MessageEvent& event) override
    {
        // The arrival time is taken before parsing, so pieceShownProbe can measure the delay from
        // arrival to drawing.
        const auto arrived = std::chrono::steady_clock::now();
        if (const std::optional<QString> piece = QVTranslatorReply::piece(event.data)) {
            // An answer past its bound would be stored whole and could outgrow what the store
            // reads back: the stream ends there, as a broken one does.
            if (*piece != kDone)
                answerLength += piece->size();
            // Once the running total passes the bound, even by one character, the stream is
            // treated as broken. stopClient comes first so no further piece is read, then the task
            // is woken, then the failure is queued.
            if (answerLength > QVAnswerLimit::kMaxLength) {
                qCDebug(lcTranslator) << "answer longer than" << QVAnswerLimit::kMaxLength << "characters: stream ended";
                stopClient();
                connected(true);
                onMain([](QVTranslatorViewController* s, quint64 t) { s->handleStreamFailure(t); });
                return;
            }
            // Pieces wait here until the main queue takes them all, in order, in one step: one
            // step per piece would flood it. Anything posted later (an end, a failure) finds
            // them taken, since the step that takes them was posted first.
            std::lock_guard lock(waiting->lock);
            waiting->pieces.push_back({*piece, arrived});
            // Only the first piece since the last take queues a step. For example, three pieces
            // arriving before the main queue runs give one step that takes all three.
            if (!std::exchange(waiting->takeQueued, true))
                onMain([waiting = waiting](QVTranslatorViewController* s, quint64 t) {
                    // The list is swapped out under the lock and handed on outside it, so the
                    // client thread never waits on table work.
                    std::vector<std::pair<QString, std::chrono::steady_clock::time_point>> taken;
                    {
                        std::lock_guard lock(waiting->lock);
                        taken.swap(waiting->pieces);
                        waiting->takeQueued = false;
                    }
                    for (const auto& [text, at] : taken)
                        s->appendTranslationChunk(t, text, at);
                    // The batch is drawn once, after all of its pieces are appended.
                    s->showPendingPieces();
                });
            return;
        }
        // An event that is not a well-formed piece fails the answer. The client is stopped later
        // by handleStreamFailure's endStream, not here.
        onMain([](QVTranslatorViewController* s, quint64 t) { s->handleStreamFailure(t); });
    }

    void onError(const kit::EventSourceError&) override
    {
        // An error keeps whatever text already came; see handleStreamError.
        onMain([](QVTranslatorViewController* s, quint64 t) { s->handleStreamError(t); });
    }

    // Every connection error, an unsuccessful status included: the answer fails and the client
    // shuts down; it is never retried.
    kit::EventSource::ConnectionErrorAction connectionError(const kit::EventSourceError& error)
    {
        qCDebug(lcTranslator) << "stream failed with status" << error.statusCode;
        connected(true);
        onMain([](QVTranslatorViewController* s, quint64 t) { s->handleStreamFailure(t); });
        // ShutDown stops the client from reconnecting.
        return kit::EventSource::ConnectionErrorAction::ShutDown;
    }

private:
    // From a callback: no more of this stream is read.
    void stopClient()
    {
        const auto shared = stream.lock();
        // The screen has gone and taken the shared state with it, so there is nothing to stop.
        if (!shared)
            return;
        std::shared_ptr<kit::EventSource> client;
        {
            std::lock_guard lock(shared->lock);
            // Another answer's client may already be there.
            if (shared->handler.get() == this)
                client = shared->eventSource;
        }
        // Stopped outside the lock, as endStream does it.
        if (client)
            client->stop();
    }

    // The stream task may stop waiting; an end also wakes it at once.
    void connected(bool ended)
    {
        const auto shared = stream.lock();
        if (!shared)
            return;
        // Set both on open and on end, so the task's loop stops at its next check either way.
        shared->hasConnect.store(true);
        if (!ended)
            return;
        std::shared_ptr<kit::Semaphore> semaphore;
        {
            std::lock_guard lock(shared->lock);
            // Taken out of the shared state, so this call and endStream signal one semaphore at
            // most once between them.
            semaphore = std::exchange(shared->semaphore, nullptr);
        }
        if (semaphore)
            semaphore->signal();
    }

    template <class Step> void onMain(Step step)
    {
        // The step runs only while the screen exists; the turn lets the screen drop steps from an
        // older answer.
        kit::Dispatch::mainAsync([weak = screen, t = turn, step = std::move(step)] {
            if (weak)
                step(weak.data(), t);
        });
    }

    std::weak_ptr<StreamState> stream;
    QPointer<QVTranslatorViewController> screen;
    // The answer's characters so far (on the client's thread).
    qsizetype answerLength = 0;
    // Shared with the main-queue step that takes the pieces, which may run after this handler went.
    struct WaitingPieces {
        std::mutex lock;
        std::vector<std::pair<QString, std::chrono::steady_clock::time_point>> pieces;
        bool takeQueued = false;
    };
    // Made at construction; the queued step holds its own reference.
    const std::shared_ptr<WaitingPieces> waiting = std::make_shared<WaitingPieces>();

public:
    const quint64 turn;
};

// appleTypes, showLanguages and param are parallel lists: entry i of each names the same language
// as a locale code, a display name and the name sent in requests. The placeholder answer records
// mean the piece and stop handlers never meet a null before the first send.
QVTranslatorViewController::QVTranslatorViewController(QObject* parent)
    : QVBaseMainViewController(parent)
    , QVChatInputScreen(this)
    , emptyModel(std::make_shared<QVChatModel>())
    , emptyFModel(std::make_shared<QVLanguageFrameModel>())
    , appleTypes{QStringLiteral("en-US"), QStringLiteral("zh-CN"), QStringLiteral("ja-JP"), QStringLiteral("ko-KR"),
                 QStringLiteral("fr-FR"), QStringLiteral("th-TH"), QStringLiteral("es-ES"), QStringLiteral("it-IT")}
    , showLanguages(localizedNames({"translatorLanguageEn", "translatorLanguageCh", "translatorLanguageJa",
                                    "translatorLanguageKo", "translatorLanguageFr", "translatorLanguageTh",
                                    "translatorLanguageSpa", "translatorLanguageIt"}))
    , param{QStringLiteral("英语"), QStringLiteral("中文"), QStringLiteral("日语"), QStringLiteral("韩语"),
            QStringLiteral("法语"), QStringLiteral("泰语"), QStringLiteral("西班牙语"), QStringLiteral("意大利语")}
    , voiceUtterance(std::make_shared<kit::SpeechUtterance>())
    , stream(std::make_shared<StreamState>())
{
}

QVTranslatorViewController::~QVTranslatorViewController()
{
    // No stream task starts a client for this screen from now on, and the running one stops
    // (waiting for a callback in progress, which only queues main-queue steps).
    stream->screenAlive.store(false);
    // Any client is stopped and the wait is released.
    endStream();
    // Stops speech callbacks from reaching this screen.
    voiceSynthesizer.setDelegate(nullptr);
}

// ---- loading ------------------------------------------------------------------------------------

void QVTranslatorViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
    // Languages come first because setUpUI reads the button titles and recognizerStartLocale.
    // History comes after the UI because it uses the clear button and the table.
    setUpLanguages();
    setUpUI();
    loadTranslatorHistory();
    // The overlay's cancel and send blocks are the voice input's own (it holds this screen).
}

void QVTranslatorViewController::setUpLanguages()
{
    QString language = kit::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("configurationLanguage"));
    // A missing setting reads as "en".
    if (language.isNull())
        language = QStringLiteral("en");
    QString recognizer;
    // Chinese, Korean and Japanese interfaces speak their own language and translate to English.
    // For example, "ko" gives the Korean source title, a ko-KR recognizer, English requests and
    // en-US playback. Every other interface speaks English and translates to Chinese.
    if (language == QLatin1String("zh-Hans") || language == QLatin1String("zh-Hant") || language == QLatin1String("ko")
        || language == QLatin1String("ja")) {
        const char* source = language == QLatin1String("ko") ? "translatorLanguageKo"
            : language == QLatin1String("ja")                ? "translatorLanguageJa"
                                                             : "translatorLanguageCh";
        languageCNText = L(source);
        languageENText = L("translatorLanguageEn");
        languageStr_zh = QStringLiteral("英语");
        languagePlay = QStringLiteral("en-US");
        recognizer = language == QLatin1String("zh-Hans") ? QStringLiteral("zh-CN")
            : language == QLatin1String("zh-Hant")        ? QStringLiteral("zh-HK")
            : language == QLatin1String("ko")             ? QStringLiteral("ko-KR")
                                                          : QStringLiteral("ja-JP");
    } else {
        languageCNText = L("translatorLanguageEn");
        languageENText = L("translatorLanguageCh");
        languageStr_zh = QStringLiteral("中文");
        languagePlay = QStringLiteral("zh-CN");
        recognizer = QStringLiteral("en-US");
    }
    // One session both records for recognition and plays read-aloud, through the speaker by
    // default.
    kit::AudioSession::sharedInstance().setCategory(kit::AudioSession::Category::PlayAndRecord,
                                                    kit::AudioSession::DefaultToSpeaker);
    // setUpUI hands this locale to the voice input's recognizer.
    recognizerStartLocale = recognizer;
}

void QVTranslatorViewController::setUpUI()
{
    const double W = kScreenWidth();
    const double H = kScreenHeight();
    const double S = statusBarHeight();
    const double B = bottomSafeAreaInset();
    kit::View* root = view();

    titleL->setText(L("translatorNavTitle"));
    setUpNavigationBar(initWithColor(QStringLiteral("#0D1724")), initWithColor(QStringLiteral("#0D1724")));

    rightButton->setImage(kit::Image::named(L("mavroCleanImage")));
    rightButton->sizeToFit();
    // Right-aligned 10 points from the edge and centred vertically in navBottomView.
    rightButton->setOrigin({W - 10 - rightButton->frame().width, rightButton->frame().y});
    rightButton->setCenter({rightButton->center().x, navBottomView->frame().height / 2});
    rightButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { clearClick(); });

    languageV = new kit::View(kit::Rect{0, navBottomView->frame().maxY(), W, kLanguageBarHeight});
    root->addSubview(languageV);
    // Each side button is (W − 80 − 24) / 2 wide. For W = 390 that is 143: the source button spans
    // 20 to 163, the 24-point swap button spans 183 to 207, and the target button spans 227 to
    // 370, leaving 20 at each edge.
    const auto languageButton = [this, W](double x, const QString& title, void (QVTranslatorViewController::*action)()) {
        auto* button = new kit::Button(kit::Rect{x, 6, (W - 80 - 24) * 0.5, 44}, languageV);
        button->setBackgroundColor(initWithColor(QStringLiteral("#121C2A")));
        button->setCornerRadius(8);
        button->setClipsToBounds(true);
        button->setTitleFont(kit::Font::systemFont(16));
        button->titleLabel()->setNumberOfLines(0);
        button->setImage(kit::Image::named(QStringLiteral("languagexiala")));
        // Puts the drop-down picture to the right of the title.
        button->setSemanticContentAttribute(kit::Button::SemanticContentAttribute::ForceRightToLeft);
        // A member-function pointer lets one helper wire either button to its own picker.
        button->addTarget(this, kit::Button::TouchUpInside, [this, action](kit::Button*) { (this->*action)(); });
        button->setTitle(title);
        return button;
    };
    languageCNBtn = languageButton(20, languageCNText, &QVTranslatorViewController::languageCNBtnClick);
    languageBtn = new kit::Button(kit::Rect{W * 0.5 - 12, 16, 24, 24}, languageV);
    languageBtn->setImage(kit::Image::named(QStringLiteral("languagezhuan")));
    languageBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { languageBtnClick(); });
    languageENBtn = languageButton(languageBtn->frame().maxX() + 20, languageENText, &QVTranslatorViewController::languageENBtnClick);

    // The table fills what is left after the navigation bar, the 50-point input bar, the bottom
    // bar (inset plus 49) and the language bar.
    setUpChatTable(root, kit::Rect{0, S + 44 + kLanguageBarHeight, W, H - (S + 44) - 50 - (B + 49) - kLanguageBarHeight},
                   initWithColor(QStringLiteral("#1D2636")));
    setUpInputBar(root, {initWithColor(QStringLiteral("121C2A")), initWithColor(QStringLiteral("#2E3C51")),
                         initWithColor(QStringLiteral("#492E34")), L("languageInputPlace"), QStringLiteral("tingzhihuifu")});

    // The toggle, the hold, the overlay (whose text view it is the delegate of) and its blocks.
    voiceInput = new QVChatVoiceInput(QVChatVoiceInput::hostOf(this, [] {
        // The overlay's host height is the same space as the table's.
        return kScreenHeight() - (statusBarHeight() + 44) - kLanguageBarHeight - 50 - (bottomSafeAreaInset() + 49);
    }), this);
    voiceInput->setUpRecognizer(recognizerStartLocale);
}

void QVTranslatorViewController::loadTranslatorHistory()
{
    std::optional<QVChatModels> stored = QVSaveReadLanguageTool::storedModels();
    // An unreadable store and an empty one both fall through to the welcome pair.
    if (stored && !stored->empty()) {
        chatModels = *stored;
        rightButton->setViewHidden(false);
        // Until the rows are in, the clear button takes no touches, and with it the return key
        // and hold-to-talk: a question sent meanwhile would be lost when they are installed.
        rightButton->setUserInteractionEnabled(false);
        QPointer<QVTranslatorViewController> weak(this);
        // Frames are built on a pool thread from a copy of the records. chatModels is set at once,
        // but the table counts sendFrameModels, so no rows show until the main step below runs.
        kit::Dispatch::globalAsync([weak, records = *stored] {
            auto frames = std::make_shared<Frames>();
            frames->reserve(records.size());
            for (const auto& record : records) {
                auto frame = std::make_shared<QVLanguageFrameModel>();
                frame->setChatModel(record);
                frames->push_back(std::move(frame));
            }
            kit::Dispatch::mainAsync([weak, frames] {
                if (!weak)
                    return;
                weak->sendFrameModels = std::move(*frames);
                // The clear button shows only with three or more rows; two rows keep it hidden.
                weak->rightButton->setViewHidden(weak->sendFrameModels.size() < 3);
                weak->rightButton->setUserInteractionEnabled(true);
                weak->chatTabV->reloadData();
                weak->scrollToEnd(false);
            });
        });
    } else {
        rightButton->setViewHidden(true);
        addTranslatorWelcome();
    }

    // Each language gets two separate records with the same code and name, so marking a record on
    // one side never marks the other. The source side starts marked at the second entry and the
    // target side at the first.
    for (int i = 0; i < showLanguages.size(); ++i) {
        auto source = std::make_shared<QVChatModel>();
        source->languageApple = appleTypes.value(i);
        source->language = showLanguages.value(i);
        source->isLanguage = i == 1;
        languageCNModels.push_back(source);
        auto target = std::make_shared<QVChatModel>();
        target->languageApple = appleTypes.value(i);
        target->language = showLanguages.value(i);
        target->isLanguage = i == 0;
        languageENModels.push_back(target);
    }
}

void QVTranslatorViewController::addTranslatorWelcome()
{
    auto question = std::make_shared<QVChatModel>();
    // Type 0 is a question, 1 an answer, and 2 the waiting row that cellForRowAtIndexPath draws as
    // a loading cell.
    question->type = 0;
    question->content = L("chatTranslateTextZh");
    auto answer = std::make_shared<QVChatModel>();
    answer->type = 1;
    answer->content = L("chatTranslateTextEn");
    for (const auto& record : {question, answer}) {
        chatModels.push_back(record);
        auto frame = std::make_shared<QVLanguageFrameModel>();
        frame->setChatModel(record);
        sendFrameModels.push_back(frame);
    }
    chatTabV->reloadData();
    // Stored at once, so the next launch finds history instead of building the pair again.
    QVSaveReadLanguageTool::store(chatModels);
}

QString QVTranslatorViewController::recognizerLocale() const
{
    // Before setUpUI there is no voice input, and the locale is empty.
    return voiceInput ? voiceInput->recognizerLocale() : QString();
}

// ---- appearing, keyboard ------------------------------------------------------------------------

void QVTranslatorViewController::viewDidAppear(bool animated)
{
    QVBaseMainViewController::viewDidAppear(animated);
    // Keyboard observers are kept only while the screen is visible.
    addKeyboardObservers();
}

void QVTranslatorViewController::viewDidDisappear(bool animated)
{
    QVBaseMainViewController::viewDidDisappear(animated);
    // Leaving the screen cuts any reading short and stops its button's animation.
    if (voiceSynthesizer.isSpeaking()) {
        voiceSynthesizer.stopSpeakingAtBoundary(kit::SpeechSynthesizer::Boundary::Immediate);
        if (voiceButton)
            voiceButton->imageView()->stopAnimating();
    }
    removeKeyboardObservers();
}

void QVTranslatorViewController::keyboardWillChangeWithNotif(const kit::Notification& notification)
{
    keyboardWillShow(notification);
}

void QVTranslatorViewController::keyboardwillhiddenWithNoti(const kit::Notification& notification)
{
    keyboardWillHide(notification);
}

double QVTranslatorViewController::restingBottom() const { return bottomSafeAreaInset() + 49; }

void QVTranslatorViewController::chatBtnClickWithSender(kit::Button* sender) { voiceInput->chatBtnClickWithSender(sender); }

// ---- table --------------------------------------------------------------------------------------

QVBubbleFrameModel& QVTranslatorViewController::frameAtRow(int row) const
{
    // No bounds check here: the caller must pass a row inside sendFrameModels.
    return *sendFrameModels[std::size_t(row)];
}

kit::TableViewCell* QVTranslatorViewController::cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path)
{
    // Only rows of section 0 inside sendFrameModels get a real cell; anything else gets a blank
    // one.
    if (path.section == 0 && path.row >= 0 && path.row < int(sendFrameModels.size())) {
        const std::shared_ptr<QVLanguageFrameModel> frame = sendFrameModels[std::size_t(path.row)];
        // A waiting row gets a loading cell with no blocks.
        if (frame->chatModel() && frame->chatModel()->type == 2)
            return QVLoadingTableViewCell::cell(table);
        auto* cell = QVTranslatorTableViewCell::cell(table);
        cell->chatFrameModel = frame;
        cell->applyChatFrameModel();
        QPointer<QVTranslatorViewController> weak(this);
        // The blocks are reassigned on every dequeue, so a reused cell acts on its current row,
        // not its last one.
        cell->tapBlock = [weak] {
            if (weak)
                weak->chatTabVTap();
        };
        cell->copyBlock = [frame] {
            // Copies the record's full content, which can be longer than the text the row was last
            // measured for.
            kit::Pasteboard::general().setString(frame->chatModel()->content);
            showToast(L("chatLanguageCopied"));
        };
        // The row index is captured now and later becomes playIndex.
        cell->voiceBlock = [weak, frame, path](kit::Button* button) {
            if (weak)
                weak->requestReadAloud(button, frame, path);
        };
        return cell;
    }
    return QVChatRows::blankCell();
}

// ---- the language pair --------------------------------------------------------------------------

int QVTranslatorViewController::languageIndex(const QString& name) const { return int(showLanguages.indexOf(name)); }

void QVTranslatorViewController::languageCNBtnClick()
{
    QPointer<QVTranslatorViewController> weak(this);
    // The target button is passed as the other side, so the picker refuses the target's current
    // language.
    showLanguagePicker(languageENBtn, languageCNModels, false, [weak](const QVChatModels& list, const QString& name) {
        if (weak)
            weak->applySourceLanguage(list, name);
    });
}

void QVTranslatorViewController::languageENBtnClick()
{
    QPointer<QVTranslatorViewController> weak(this);
    showLanguagePicker(languageCNBtn, languageENModels, true, [weak](const QVChatModels& list, const QString& name) {
        if (weak)
            weak->applyTargetLanguage(list, name);
    });
}

// The picker gets the same record pointers, so its marks change this screen's lists directly.
void QVTranslatorViewController::showLanguagePicker(kit::Button* otherButton, const QVChatModels& list, bool isTarget,
                                                    std::function<void(const QVChatModels&, const QString&)> completion)
{
    auto* picker = new QVLanguagesViewController;
    // With no title label the picker compares against an empty name.
    picker->language = otherButton->titleLabel() ? otherButton->titleLabel()->text() : QString();
    picker->models = list;
    picker->isLanguage = isTarget;
    picker->moreDemoBlock = std::move(completion);
    // Wrapped in a navigation controller, which the picker dismisses after a pick.
    presentViewController(new QVNavigationController(picker), true);
}

void QVTranslatorViewController::applySourceLanguage(const QVChatModels& list, const QString& name)
{
    languageCNModels = list;
    languageCNBtn->setTitle(name);
    // Only the recognizer follows the source. An unknown name changes the title and nothing else.
    if (const int i = languageIndex(name); i >= 0)
        voiceInput->setUpRecognizer(appleTypes.value(i));
}

void QVTranslatorViewController::applyTargetLanguage(const QVChatModels& list, const QString& name)
{
    languageENModels = list;
    languageENBtn->setTitle(name);
    if (const int i = languageIndex(name); i >= 0) {
        // The target sets both the request language (param) and the read-aloud locale for later
        // answers.
        languageStr_zh = param.value(i);
        languagePlay = appleTypes.value(i);
    }
}

// Swaps the titles and then derives everything else from them. With English on the left and
// Japanese on the right, the recognizer becomes ja-JP while requests and playback use the English
// entries at index 0. An empty title marks no record.
void QVTranslatorViewController::languageBtnClick()
{
    const QString cn = languageCNBtn->titleLabel()->text();
    const QString en = languageENBtn->titleLabel()->text();
    languageCNBtn->setTitle(en);
    languageENBtn->setTitle(cn);
    for (const auto& record : languageCNModels)
        record->isLanguage = !en.isEmpty() && record->language == en;
    for (const auto& record : languageENModels)
        record->isLanguage = !cn.isEmpty() && record->language == cn;
    if (const int i = languageIndex(en); i >= 0)
        voiceInput->setUpRecognizer(appleTypes.value(i));
    if (const int j = languageIndex(cn); j >= 0) {
        languageStr_zh = param.value(j);
        languagePlay = appleTypes.value(j);
    }
}

// ---- the send road ------------------------------------------------------------------------------

void QVTranslatorViewController::sendButtonClickWithText(const QString& text)
{
    // Each send takes a new turn, so callbacks still arriving for an earlier answer are dropped by
    // isCurrent.
    const quint64 turn = ++answerTurn;
    answering = true;

    auto question = std::make_shared<QVChatModel>();
    question->type = 0;
    question->content = text;
    auto waiting = std::make_shared<QVChatModel>();
    waiting->type = 2;
    // The question and a waiting row go in before the answer record.
    for (const auto& record : {question, waiting}) {
        chatModels.push_back(record);
        auto frame = std::make_shared<QVLanguageFrameModel>();
        frame->setChatModel(record);
        sendFrameModels.push_back(frame);
    }

    // Shown, but untouchable until the answer ends: Return and hold-to-talk wait for it too.
    if (rightButton->isViewHidden())
        rightButton->setViewHidden(false);
    rightButton->setUserInteractionEnabled(false);
    chatTextV->setText(QString());
    chatBtn->setUserInteractionEnabled(false);

    chatLabel->setViewHidden(false);
    // The cleared input shrinks back, and the bar is refitted only when its height actually
    // changes.
    const double h = fittingInputHeight();
    if (h != chatTextV->frame().height)
        refitInputBar(h, false);

    // Fresh records for each answer let breakAnswerAhead tell this answer from an older one by
    // pointer. Resetting emptyStr and laidOutLength starts measurement from zero.
    emptyModel = std::make_shared<QVChatModel>();
    emptyModel->languageApple = languagePlay;
    emptyModel->type = 1;
    emptyStr.clear();
    laidOutLength = 0;
    chatModels.push_back(emptyModel);
    emptyFModel = std::make_shared<QVLanguageFrameModel>();
    emptyFModel->setChatModel(emptyModel);
    sendFrameModels.push_back(emptyFModel);

    chatTabV->reloadData();
    scrollToEnd(true);
    // The body is {"content": text, "lang": the target's param entry}, in compact JSON.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("content"), text},
                                                      {QStringLiteral("lang"), languageStr_zh}})
                                .toJson(QJsonDocument::Compact);
    // On disk before the request goes, so before any of its answer shows: whatever ends the
    // process, the question stays. A slow disk only delays the answer.
    QPointer<QVTranslatorViewController> weak(this);
    QVSaveReadLanguageTool::store(recordsWithAnswerStopped(), [weak, turn, body] {
        kit::Dispatch::mainAsync([weak, turn, body] {
            // The request goes only if the screen still exists and isCurrent still accepts this
            // turn once the store has finished.
            if (weak && weak->isCurrent(turn))
                weak->requestTranslation(turn, body);
        });
    });
}

void QVTranslatorViewController::requestTranslation(quint64 turn, const QByteArray& body)
{
    // A stored identifier that could not be sent as a header (empty, over-long, or holding a
    // control character) is no identifier: the login gets a real one.
    const std::optional<QString> identifier = kit::Keychain::passwordForService(QVUserInfo::keychainService(), kUserUUID);
    // A usable stored identifier goes straight to the stream, with no login.
    if (identifier && QVTranslatorReply::isUsableIdentifier(*identifier)) {
        startTranslation(turn, *identifier, body);
        return;
    }
    QPointer<QVTranslatorViewController> weak(this);
    // The login is a POST with no body.
    QVNetworkRequest::postRequest(QVUrl::loginUrl(), std::nullopt,
                                  [weak, turn, body](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
                                      // The identifier is kept even when the screen has gone.
                                      const std::optional<QString> identifier = QVTranslatorReply::loginIdentifier(data, success);
                                      // loginIdentifier has already applied isUsableIdentifier, so
                                      // only a usable value is saved.
                                      if (identifier)
                                          kit::Keychain::savePassword(*identifier, QVUserInfo::keychainService(), kUserUUID);
                                      if (weak)
                                          weak->handleLoginReply(turn, body, identifier);
                                  });
}

void QVTranslatorViewController::handleLoginReply(quint64 turn, const QByteArray& body, const std::optional<QString>& identifier)
{
    // A login reply for an older answer is ignored; the identifier is saved all the same.
    if (!isCurrent(turn))
        return;
    // A failed login shows the failure text and ends the answer as any failure does.
    if (!identifier) {
        showTranslationFailure();
        finishTranslation();
        return;
    }
    startTranslation(turn, *identifier, body);
}

void QVTranslatorViewController::startTranslation(quint64 turn, const QString& identifier, const QByteArray& body)
{
    // A window closed meanwhile sends nothing more.
    if (kit::Termination::hasBegun())
        return;
    // Cleared before the task starts, so an open from an earlier stream cannot end this one's
    // wait.
    stream->hasConnect.store(false);
    {
        std::lock_guard lock(stream->lock);
        // openTranslationStream checks liveTurn and endStream zeroes it, so an answer that ends
        // before its client exists never starts one.
        stream->liveTurn = turn;
    }
    auto handler = std::make_shared<QVTranslatorStreamHandler>(stream, QPointer<QVTranslatorViewController>(this), turn);
    // On a pool thread, because openTranslationStream blocks while it waits for the connection.
    kit::Dispatch::globalAsync([shared = stream, handler, identifier, body] {
        openTranslationStream(shared, handler, identifier, body);
    });
}

void QVTranslatorViewController::openTranslationStream(const std::shared_ptr<StreamState>& shared,
                                                       std::shared_ptr<QVTranslatorStreamHandler> handler,
                                                       const QString& identifier, const QByteArray& body)
{
    // The client gets a raw handler pointer; shared->handler keeps the handler alive until
    // endStream releases it.
    kit::EventSource::Config config(handler.get(), QUrl(QVUrl::translatorStreamUrl()));
    config.method = "POST";
    config.headers = {{"Accept", "text/event-stream"},
                      {"Content-Type", "application/json"},
                      {"Authorization", identifier.toUtf8()}};
    config.body = body;
    std::weak_ptr<QVTranslatorStreamHandler> weakHandler = handler;
    // Held weakly: once endStream has released the handler, a late error just shuts the client
    // down.
    config.connectionErrorHandler = [weakHandler](const kit::EventSourceError& error) {
        if (auto h = weakHandler.lock())
            return h->connectionError(error);
        return kit::EventSource::ConnectionErrorAction::ShutDown;
    };
    auto client = std::make_shared<kit::EventSource>(std::move(config));
    // Starts at zero, so a wait lasts until an end or endStream signals it, or the slice runs out.
    auto semaphore = std::make_shared<kit::Semaphore>(0);
    {
        // The screen went, or its answer ended, before the client was made: nothing starts.
        std::lock_guard lock(shared->lock);
        if (!shared->screenAlive.load() || shared->liveTurn != handler->turn)
            return;
        shared->eventSource = client;
        shared->handler = handler;
        shared->semaphore = semaphore;
    }
    // Started outside the lock, with the state already registered, so any callback can find this
    // client.
    client->start();

    // The task waits slice by slice. It stops when the semaphore is gone, when a wait returns
    // true, when the screen is gone, or once the stream has opened or ended.
    while (shared->screenAlive.load()) {
        std::shared_ptr<kit::Semaphore> current;
        {
            std::lock_guard lock(shared->lock);
            current = shared->semaphore;
        }
        if (!current || current->wait(kConnectWaitSlice))
            break;
        // A pool thread has no input source: this returns at once.
        if (QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher())
            dispatcher->processEvents(QEventLoop::AllEvents);
        if (!shared->screenAlive.load() || shared->hasConnect.load())
            break;
    }
}

void QVTranslatorViewController::endStream()
{
    std::shared_ptr<kit::Semaphore> semaphore;
    std::shared_ptr<kit::EventSource> client;
    std::shared_ptr<QVTranslatorStreamHandler> handler;
    {
        std::lock_guard lock(stream->lock);
        // Zero matches no turn, so a task that has not yet registered its client gives up.
        stream->liveTurn = 0;
        // All three are taken out under one lock, so a callback's stopClient or connected sees
        // either all of them or none.
        semaphore = std::exchange(stream->semaphore, nullptr);
        client = std::exchange(stream->eventSource, nullptr);
        handler = std::exchange(stream->handler, nullptr);
    }
    if (semaphore)
        semaphore->signal();
    // Outside the lock: stop() waits for a callback in progress, which may want the lock.
    if (client)
        client->stop();
    // Dropping the last references after stop lets the client and handler go once no callback
    // holds them.
    client.reset();
    handler.reset();
}

void QVTranslatorViewController::appendTranslationChunk(quint64 turn, const QString& piece,
                                                        std::chrono::steady_clock::time_point arrived)
{
    // Pieces from an older answer are dropped.
    if (!isCurrent(turn))
        return;
    if (piece == kDone) {
        // Whatever is still waiting is drawn before the answer is finished and stored.
        showPendingPieces();
        finishTranslation();
        endStream();
        return;
    }
    // The stop button shows once the first real piece arrives.
    stopButton->setViewHidden(false);
    emptyStr += piece;
    // Pieces come far faster than a table can be laid out and drawn: those that arrive together
    // are shown together, by one step queued behind them.
    pendingPieces.push_back({arrived, emptyStr.size()});
    if (std::exchange(showPiecesQueued, true))
        return;
    QPointer<QVTranslatorViewController> weak(this);
    kit::Dispatch::mainAsync([weak] {
        if (weak)
            weak->showPendingPieces();
    });
}

void QVTranslatorViewController::showPendingPieces()
{
    // Cleared first, so the next appended piece queues a new step.
    showPiecesQueued = false;
    if (pendingPieces.empty())
        return;
    // The record holds every piece (a stop or a close stores it); its row draws the text it was
    // last measured for until it is measured again.
    emptyModel->content = emptyStr;
    // Measuring lays out again the paragraph that was open and the text after it. Much of it (a
    // megabyte of emoji takes Qt seconds) is measured once a worker has broken it into lines:
    // until then its row keeps its size and text, and the window goes on answering.
    const qsizetype open = laidOutLength > 0 ? emptyStr.lastIndexOf(QLatin1Char('\n'), laidOutLength - 1) + 1 : 0;
    const qsizetype growth = emptyStr.size() - laidOutLength;
    // Measured on the main thread when nothing grew, when the open paragraph to the end fits
    // kMainThreadGrowth, or when the growth fits kMainThreadPlainGrowth and holds no surrogate.
    // Anything else goes to the worker.
    const bool measured = growth == 0 || emptyStr.size() - open <= kMainThreadGrowth
                          || (growth <= kMainThreadPlainGrowth
                              && std::none_of(emptyStr.cbegin() + open, emptyStr.cend(),
                                              [](QChar c) { return c.isSurrogate(); }));
    if (!measured) {
        breakAnswerAhead();
        return;
    }
    // setChatModel measures the whole text, after which all of it counts as laid out.
    laidOutLength = emptyStr.size();
    emptyFModel->setChatModel(emptyModel);
    showAnswerRow();
}

void QVTranslatorViewController::showAnswerRow()
{
    const qsizetype shown = emptyFModel->text().size();
    // The waiting row goes once some text is visible.
    if (shown > 0)
        removeLoadingRow();
    chatTabV->reloadData();
    scrollToEnd(true);
    // Pieces whose end falls within the shown text count as shown. With ends 3, 5 and 9 and 5
    // characters shown, the first two are reported and removed, and the third waits.
    const auto end = std::find_if(pendingPieces.begin(), pendingPieces.end(),
                                  [shown](const PendingPiece& piece) { return piece.end > shown; });
    if (pieceShownProbe)
        for (auto piece = pendingPieces.begin(); piece != end; ++piece)
            pieceShownProbe(piece->arrived);
    pendingPieces.erase(pendingPieces.begin(), end);
}

void QVTranslatorViewController::breakAnswerAhead()
{
    // Only one worker runs at a time. A later call just returns, because the worker's completion
    // calls showPendingPieces, which decides again.
    if (std::exchange(breakingAhead, true))
        return;
    QPointer<QVTranslatorViewController> weak(this);
    // The worker gets a snapshot of the records and the text, so pieces that arrive meanwhile do
    // not change what it breaks.
    kit::Dispatch::globalAsync([weak, frame = emptyFModel, record = emptyModel, text = emptyStr] {
        QVBubbleFrameModel::breakAhead(text);
        kit::Dispatch::mainAsync([weak, frame, record, text] {
            if (!weak)
                return;
            weak->breakingAhead = false;
            // The answer may have been replaced while the worker ran; only the current one updates
            // laidOutLength and pending pieces.
            const bool current = frame == weak->emptyFModel;
            // laidOutLength never goes back, even if an earlier snapshot finishes last.
            if (current)
                weak->laidOutLength = std::max(weak->laidOutLength, text.size());
            // Its row shows the text that has its lines now, unless it shows more already (a stop
            // measured it all) or its answer ended otherwise (a failure's text).
            if (text.size() > frame->text().size() && record->content.startsWith(text)) {
                // Shows exactly the snapshot's prefix, measured from the lines the worker broke.
                frame->setChatModel(record, text);
                if (current)
                    weak->showAnswerRow();
                else
                    weak->chatTabV->reloadData();
            }
            // Pieces that arrived during the break are reconsidered, and may start another worker.
            weak->showPendingPieces();
        });
    });
}

void QVTranslatorViewController::handleStreamClosed(quint64 turn)
{
    // A close before "[DONE]" ends the answer: what came stays; nothing at all is a failure.
    if (!isCurrent(turn))
        return;
    showPendingPieces();
    // A close with no text at all shows the failure text; any text that came is kept as the
    // answer.
    if (emptyStr.isEmpty())
        showTranslationFailure();
    finishTranslation();
    endStream();
}

void QVTranslatorViewController::handleStreamError(quint64 turn)
{
    if (!isCurrent(turn))
        return;
    // Lets the task leave its wait at its next check. Unlike a close, an error shows no failure
    // text even when no text came.
    stream->hasConnect.store(true);
    showPendingPieces();
    finishTranslation();
    endStream();
}

void QVTranslatorViewController::handleStreamFailure(quint64 turn)
{
    if (!isCurrent(turn))
        return;
    // A failure replaces whatever text had come with the failure text.
    showTranslationFailure();
    finishTranslation();
    endStream();
}

bool QVTranslatorViewController::removeLoadingRow()
{
    const std::size_t count = sendFrameModels.size();
    // The waiting row is expected just before the answer: in [question, waiting, answer] the count
    // is 3, and index 1 of type 2 is erased. Only the rows change; chatModels is left as it is.
    if (count < 2 || sendFrameModels[count - 2]->chatModel()->type != 2)
        return false;
    sendFrameModels.erase(sendFrameModels.end() - 2);
    return true;
}

void QVTranslatorViewController::showTranslationFailure()
{
    // Dropped pieces are never reported to the probe.
    pendingPieces.clear();
    emptyModel->content = L("createResultFailed");
    emptyFModel->setChatModel(emptyModel);
    removeLoadingRow();
    chatTabV->reloadData();
    if (!sendFrameModels.empty())
        scrollToEnd(true);
}

void QVTranslatorViewController::finishTranslation()
{
    answering = false;
    // An answer that ends while a worker breaks its text keeps no waiting row.
    if (!emptyStr.isEmpty() && removeLoadingRow())
        chatTabV->reloadData();
    // The records on screen are stored as the finished answer.
    QVSaveReadLanguageTool::store(recordsOnScreen());
    QPointer<QVTranslatorViewController> weak(this);
    // The controls come back one main-queue step later, after the current handler has returned.
    kit::Dispatch::mainAsync([weak] {
        if (weak)
            weak->restoreInputControls();
    });
}

void QVTranslatorViewController::restoreInputControls()
{
    rightButton->setUserInteractionEnabled(true);
    stopButton->setViewHidden(true);
    chatBtn->setUserInteractionEnabled(true);
}

void QVTranslatorViewController::stopTranslation()
{
    // Waiting pieces are drawn before the stream stops, so the stored text matches what was
    // received.
    showPendingPieces();
    // With no text yet, the waiting row stays in place.
    if (!emptyStr.isEmpty())
        removeLoadingRow();
    answering = false;
    endStream();
    markLastRowStopped();
}

void QVTranslatorViewController::applicationWillTerminate()
{
    // A stream in progress is kept as a stop keeps it; the application waits for the save. One
    // that never opened leaves the question and an empty stopped answer, not a row that waits.
    if (!answering)
        return;
    removeLoadingRow();
    stopTranslation();
    QVSaveReadLanguageTool::store(recordsOnScreen());
}

void QVTranslatorViewController::stopButtonClick()
{
    stopTranslation();
    // After a stop the controls come back only once the store is written.
    QPointer<QVTranslatorViewController> weak(this);
    QVSaveReadLanguageTool::store(recordsOnScreen(), [weak] {
        kit::Dispatch::mainAsync([weak] {
            if (weak)
                weak->restoreInputControls();
        });
    });
}

void QVTranslatorViewController::clearClick()
{
    // Both lists keep only their first two entries: eight rows become two, and a shorter list is
    // left alone.
    if (sendFrameModels.size() > 1)
        sendFrameModels.resize(2);
    if (chatModels.size() > 1)
        chatModels.resize(2);
    pendingPieces.clear();
    chatTabV->reloadData();
    rightButton->setViewHidden(true);
    // Ends any stream still running, so none of its pieces can land in the cleared list.
    endStream();
    // Clearing happens between answers; one that ran all the same ends here, so the controls
    // do not stay busy.
    if (std::exchange(answering, false))
        restoreInputControls();
    // The cut-down list is stored at once.
    QVSaveReadLanguageTool::store(chatModels);
}

// ---- read-aloud ---------------------------------------------------------------------------------

void QVTranslatorViewController::requestReadAloud(kit::Button* button, const std::shared_ptr<QVLanguageFrameModel>& frame,
                                                  kit::IndexPath path)
{
    QPointer<QVTranslatorViewController> weak(this);
    QPointer<kit::Button> pressed(button);
    // Queued steps run only if both the screen and the pressed button still exist.
    const auto toggle = [weak, pressed, frame, path] {
        if (weak && pressed)
            weak->toggleReadAloud(pressed, frame, path);
    };
    switch (kit::SpeechRecognizer::authorizationStatus()) {
    case kit::SpeechAuthorizationStatus::NotDetermined:
        // The answer may arrive off the main thread, so the toggle is queued on the main queue. A
        // refusal does nothing.
        kit::SpeechRecognizer::requestAuthorization([toggle](kit::SpeechAuthorizationStatus answer) {
            if (answer == kit::SpeechAuthorizationStatus::Authorized)
                kit::Dispatch::mainAsync(toggle);
        });
        break;
    case kit::SpeechAuthorizationStatus::Authorized:
        kit::Dispatch::mainAsync(toggle);
        break;
    case kit::SpeechAuthorizationStatus::Denied:
    case kit::SpeechAuthorizationStatus::Restricted:
        // Denied and restricted both show the voice input's alert, and nothing is read.
        voiceInput->showSpeechAlert();
        break;
    }
}

void QVTranslatorViewController::toggleReadAloud(kit::Button* button, const std::shared_ptr<QVLanguageFrameModel>& frame,
                                                 kit::IndexPath path)
{
    const int row = path.row;
    const QVChatModel& record = *frame->chatModel();
    // Pressing a different row's button stops the earlier button's animation.
    if (voiceButton && voiceButton != button)
        voiceButton->imageView()->stopAnimating();
    // Cases: nothing read yet starts reading. The same row while it is speaking stops it. The same
    // row while silent starts it again. Another row cuts off any reading and starts this one.
    if (playIndex == kNoPlayIndex) {
        button->imageView()->startAnimating();
        speakText(record.languageApple, record.content);
    } else if (playIndex == row) {
        if (voiceSynthesizer.isSpeaking()) {
            button->imageView()->stopAnimating();
            voiceSynthesizer.stopSpeakingAtBoundary(kit::SpeechSynthesizer::Boundary::Immediate);
        } else {
            button->imageView()->startAnimating();
            voiceSynthesizer.stopSpeakingAtBoundary(kit::SpeechSynthesizer::Boundary::Immediate);
            speakText(record.languageApple, record.content);
        }
    } else {
        button->imageView()->startAnimating();
        voiceSynthesizer.stopSpeakingAtBoundary(kit::SpeechSynthesizer::Boundary::Immediate);
        speakText(record.languageApple, record.content);
    }
    // Kept even after a stop, so the next press on this row restarts it.
    playIndex = row;
    voiceButton = button;
}

void QVTranslatorViewController::speakText(const QString& locale, const QString& text)
{
    // A new utterance each time, with the record's locale, kSpeechRate and kSpeechVolume.
    voiceUtterance = std::make_shared<kit::SpeechUtterance>(text);
    voiceUtterance->voice = kit::SpeechSynthesisVoice::voiceWithLanguage(locale);
    voiceUtterance->rate = kSpeechRate;
    voiceUtterance->volume = kSpeechVolume;
    // Set on every reading, since viewing the screen does not set it and the destructor clears it.
    voiceSynthesizer.setDelegate(this);
    voiceSynthesizer.speakUtterance(voiceUtterance);
}

void QVTranslatorViewController::didFinishSpeechUtterance(kit::SpeechSynthesizer*, const std::shared_ptr<kit::SpeechUtterance>&)
{
    // Only the last pressed button is stopped; a reading cut off by another press has already had
    // its button stopped.
    if (voiceButton)
        voiceButton->imageView()->stopAnimating();
}

// A reading the engine failed or dropped ends as a finished one does, so the row can be read
// again; an engine that no longer answers is worth telling.
void QVTranslatorViewController::didFailSpeechUtterance(kit::SpeechSynthesizer*, const std::shared_ptr<kit::SpeechUtterance>&,
                                                        kit::SpeechSynthesisFailure failure)
{
    if (voiceButton)
        voiceButton->imageView()->stopAnimating();
    // Only an engine that stops answering is reported; other failures end silently.
    if (failure == kit::SpeechSynthesisFailure::EngineNotAnswering)
        showToast(L("createResultFailed"));
}
