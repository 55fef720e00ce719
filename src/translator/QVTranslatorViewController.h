#pragma once
#include "app/QVBaseMainViewController.h"
#include "chat/QVChatInputScreen.h"
#include "model/QVChatModel.h"

#include "kit/core/IndexPath.h"
#include "kit/media/SpeechSynthesizer.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kit {
class Button;
class EventSource;
class Label;
class Semaphore;
class TableView;
class View;
struct Notification;
} // namespace kit

class QVChatVoiceInput;
class QVLanguageFrameModel;
class QVTranslatorStreamHandler;

// The translator: a question typed (or spoken) in the source language is sent to the streaming
// back end with the target language's name, and the answer is shown piece by piece as its
// server-sent events arrive. Answers can be stopped, copied and read aloud; the conversation is
// kept in "language.plist" and starts with a welcome pair. Nothing in the application opens it:
// it is a full-screen root that a host presents (`talqo --present translator`). Its table, input
// bar and keyboard are the chat screens' (QVChatInputScreen), under its own language bar.
class QVTranslatorViewController : public QVBaseMainViewController,
                                   public QVChatInputScreen,
                                   private kit::SpeechSynthesizerDelegate {
    Q_OBJECT
public:
    using Frames = std::vector<std::shared_ptr<QVLanguageFrameModel>>;

    static constexpr double kLanguageBarHeight = 56;
    // The stream task looks again at least this often until the stream has opened or ended.
    static constexpr double kConnectWaitSlice = 0.5;
    static constexpr int kNoPlayIndex = -888;
    // An answer whose open paragraph and new text are longer than this is broken into lines on a
    // global queue first, unless they hold nothing outside the basic plane (where the colour emoji
    // are, each measured by decoding its picture every time it is laid out): such text breaks at
    // well under a millisecond a few thousand characters, so a burst of streamed pieces, up to
    // kMainThreadPlainGrowth of them, is shown when it comes.
    static constexpr qsizetype kMainThreadGrowth = 1024;
    static constexpr qsizetype kMainThreadPlainGrowth = 16384;
    static constexpr float kSpeechRate = 0.5f;
    static constexpr float kSpeechVolume = 1.0f;

    explicit QVTranslatorViewController(QObject* parent = nullptr);
    ~QVTranslatorViewController() override;

    // Starts a question; the callers make sure the text is not empty and no answer is under way.
    void sendButtonClickWithText(const QString& text) override;
    void stopButtonClick() override;
    void clearClick();
    void languageCNBtnClick();
    void languageBtnClick();
    void languageENBtnClick();
    void chatBtnClickWithSender(kit::Button* sender);

    // The table, input bar and stop button are QVChatInputScreen's; the rest is read by tests and
    // by the voice input.
    Frames sendFrameModels;
    QVChatModels chatModels;
    QString emptyStr;
    std::shared_ptr<QVChatModel> emptyModel;
    std::shared_ptr<QVLanguageFrameModel> emptyFModel;
    // Hold-to-talk: the shared voice input holds the recogniser, the recording and the overlay.
    QVChatVoiceInput* voiceInput = nullptr;
    kit::View* languageV = nullptr;
    kit::Button* languageCNBtn = nullptr;
    QString languageCNText;
    kit::Button* languageBtn = nullptr;
    kit::Button* languageENBtn = nullptr;
    QString languageENText;
    const QStringList appleTypes;
    const QStringList showLanguages;
    const QStringList param;
    QString languageStr_zh = QStringLiteral("英语");
    QString languagePlay = QStringLiteral("en-US");
    int playIndex = kNoPlayIndex;
    kit::SpeechSynthesizer voiceSynthesizer;
    std::shared_ptr<kit::SpeechUtterance> voiceUtterance;
    QPointer<kit::Button> voiceButton;
    QVChatModels languageCNModels;
    QVChatModels languageENModels;

    // Benchmarks: runs once a piece is in the table, with the time its event reached the client.
    using PieceProbe = std::function<void(std::chrono::steady_clock::time_point arrived)>;
    static inline PieceProbe pieceShownProbe;

    // The recogniser's locale (the source language's), for what shows the pair.
    [[nodiscard]] QString recognizerLocale() const;
    // An answer is under way (from the send until it ends, fails or is stopped).
    [[nodiscard]] bool isAnswering() const { return answering; }

    // What the stream task, the client's thread and the main thread share: every field under
    // `lock` or atomic. Held by each of them, so it outlives the screen.
    struct StreamState {
        std::mutex lock;
        std::shared_ptr<kit::Semaphore> semaphore;
        std::shared_ptr<kit::EventSource> eventSource;
        std::shared_ptr<QVTranslatorStreamHandler> handler;
        std::atomic<bool> hasConnect{false};
        std::atomic<bool> screenAlive{true};
        // The answer whose stream may start; 0 once it has ended (under `lock`).
        quint64 liveTurn = 0;
    };

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    virtual void setUpLanguages();
    virtual void loadTranslatorHistory();
    virtual void addTranslatorWelcome();
    virtual void setUpUI();
    void keyboardWillChangeWithNotif(const kit::Notification& notification) override;
    void keyboardwillhiddenWithNoti(const kit::Notification& notification) override;
    void applicationWillTerminate() override;

    // Where this screen differs on the shared input bar.
    [[nodiscard]] kit::Button* clearButton() const override { return rightButton; }
    [[nodiscard]] double restingBottom() const override;
    [[nodiscard]] double heightAboveTable() const override { return kLanguageBarHeight; }
    [[nodiscard]] int rowCount() const override { return int(sendFrameModels.size()); }
    [[nodiscard]] QVBubbleFrameModel& frameAtRow(int row) const override;

private:
    friend class QVTranslatorStreamHandler;

    // Cells: the read-aloud button under an answer.
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;

    // Pair and picker.
    void showLanguagePicker(kit::Button* otherButton, const QVChatModels& list, bool isTarget,
                            std::function<void(const QVChatModels&, const QString&)> completion);
    void applySourceLanguage(const QVChatModels& list, const QString& name);
    void applyTargetLanguage(const QVChatModels& list, const QString& name);
    [[nodiscard]] int languageIndex(const QString& name) const;

    // The stream.
    // The question's turn, once the question is on the disk: the login if needed, then the stream.
    void requestTranslation(quint64 turn, const QByteArray& body);
    // The login's "uuid" (none for a failed login) starts the stream or fails the answer.
    void handleLoginReply(quint64 turn, const QByteArray& body, const std::optional<QString>& identifier);
    void startTranslation(quint64 turn, const QString& identifier, const QByteArray& body);
    static void openTranslationStream(const std::shared_ptr<StreamState>& stream,
                                      std::shared_ptr<QVTranslatorStreamHandler> handler, const QString& identifier,
                                      const QByteArray& body);
    void appendTranslationChunk(quint64 turn, const QString& piece,
                                std::chrono::steady_clock::time_point arrived = std::chrono::steady_clock::now());
    // Puts every piece appended since the last time into the answer row and the table.
    void showPendingPieces();
    // The answer's row, measured again, goes into the table; the pieces it holds now are shown.
    void showAnswerRow();
    void breakAnswerAhead();
    void handleStreamClosed(quint64 turn);
    void handleStreamError(quint64 turn);
    void handleStreamFailure(quint64 turn);
    bool removeLoadingRow(); // whether there was one
    void showTranslationFailure();
    void finishTranslation();
    // Ends the answer under way where it stands: what came stays, marked as stopped.
    void stopTranslation();
    // Signals and clears the semaphore, stops and clears the client.
    void endStream();
    [[nodiscard]] bool isCurrent(quint64 turn) const { return answering && turn == answerTurn; }
    void restoreInputControls();

    // Read-aloud.
    void requestReadAloud(kit::Button* button, const std::shared_ptr<QVLanguageFrameModel>& frame, kit::IndexPath path);
    void toggleReadAloud(kit::Button* button, const std::shared_ptr<QVLanguageFrameModel>& frame, kit::IndexPath path);
    void speakText(const QString& locale, const QString& text);
    void didFinishSpeechUtterance(kit::SpeechSynthesizer* synthesizer, const std::shared_ptr<kit::SpeechUtterance>& utterance) override;
    void didFailSpeechUtterance(kit::SpeechSynthesizer* synthesizer, const std::shared_ptr<kit::SpeechUtterance>& utterance,
                                kit::SpeechSynthesisFailure failure) override;

    std::shared_ptr<StreamState> stream;
    QString recognizerStartLocale;
    // Numbers the answers: pieces, failures and closes of an older one do nothing.
    quint64 answerTurn = 0;
    bool answering = false;
    // Pieces appended to emptyStr but not yet in the table, by the time each reached the client
    // and where it ends; one main-queue step shows all of them.
    struct PendingPiece {
        std::chrono::steady_clock::time_point arrived;
        qsizetype end = 0;
    };
    std::vector<PendingPiece> pendingPieces;
    bool showPiecesQueued = false;
    // How much of emptyStr the main thread has the lines of (shown, or broken ahead on a worker).
    qsizetype laidOutLength = 0;
    bool breakingAhead = false;
};
