#pragma once
#include "kit/media/SpeechSynthesisBackend.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace kit {

class SpeechEngineThread;

// A voice of the speech engine, named by its language ("en-US" form).
class SpeechSynthesisVoice final {
public:
    // A voice for the language; none for an empty one. The engine is asked only when it speaks
    // (never here, on the main thread), and speaks in its default voice when it has none for it.
    [[nodiscard]] static std::optional<SpeechSynthesisVoice> voiceWithLanguage(const QString& language);
    [[nodiscard]] QString language() const { return lang; }

private:
    explicit SpeechSynthesisVoice(QString language) : lang(std::move(language)) {}
    QString lang;
};

// A text to be spoken and how.
class SpeechUtterance final {
public:
    SpeechUtterance() = default;
    explicit SpeechUtterance(QString text) : speechString(std::move(text)) {}

    QString speechString;
    std::optional<SpeechSynthesisVoice> voice; // none: the default voice
    float rate = 0.5f;                         // 0.5 is the normal speaking rate
    float volume = 1.0f;
};

// Why an utterance was not spoken to its end.
enum class SpeechSynthesisFailure {
    EngineError,        // the engine reported an error
    NoProgress,         // the engine did not begin, or did not end, within its time
    EngineNotAnswering, // an earlier call into the engine has not come back: nothing was asked of it
};

class SpeechSynthesizer;

class SpeechSynthesizerDelegate {
public:
    virtual ~SpeechSynthesizerDelegate() = default;
    // The utterance was spoken to its end (not after a stop).
    virtual void didFinishSpeechUtterance(SpeechSynthesizer* synthesizer, const std::shared_ptr<SpeechUtterance>& utterance) = 0;
    // The utterance ended without being spoken to its end, and not by a stop (logged already).
    virtual void didFailSpeechUtterance(SpeechSynthesizer* synthesizer, const std::shared_ptr<SpeechUtterance>& utterance,
                                        SpeechSynthesisFailure failure) = 0;
};

// Speaks utterances, one at a time, on the speech backend installed when it first speaks (the
// engine is loaded then, not when the synthesiser is made). Used on the main thread; every call
// into the engine runs on an engine thread of its own (SpeechEngineThread), so none of these
// waits on the engine, and what the engine reports comes back to the main thread.
class SpeechSynthesizer final {
public:
    enum class Boundary { Immediate, Word };

    // An utterance the engine has not begun to speak within this time is given up.
    static constexpr std::chrono::milliseconds kNoProgressTimeout{10000};
    // A call into the engine (each returns long before its speech ends) that has not come back
    // within this time is the engine hanging: nothing more is asked of it until it answers.
    // Shorter than kNoProgressTimeout, so an utterance given up behind such a call finds it so.
    static constexpr std::chrono::milliseconds kEngineCallTimeout{5000};
    // Once begun, an utterance is given up when it has not ended within kNoProgressTimeout and
    // this much for each character (a slow voice at the normal rate takes less).
    static constexpr std::chrono::milliseconds kTimePerCharacter{400};

    SpeechSynthesizer();
    // Waits for the engine no longer than SpeechEngineThread::kQuitWait.
    ~SpeechSynthesizer();
    SpeechSynthesizer(const SpeechSynthesizer&) = delete;
    SpeechSynthesizer& operator=(const SpeechSynthesizer&) = delete;

    void setDelegate(SpeechSynthesizerDelegate* next) { delegate = next; }
    [[nodiscard]] SpeechSynthesizerDelegate* getDelegate() const { return delegate; }

    // Cuts off what is being spoken and speaks the utterance.
    void speakUtterance(const std::shared_ptr<SpeechUtterance>& utterance);
    // True when something was being spoken.
    bool stopSpeakingAtBoundary(Boundary boundary);
    // From speakUtterance until the utterance ends, fails, is given up or stopped.
    [[nodiscard]] bool isSpeaking() const { return reading != nullptr; }

private:
    struct Line;
    enum class Report { Started, Finished, Failed };

    [[nodiscard]] SpeechSynthesisEvents eventsFor(quint64 turn) const;
    void engineReported(Report report, const QString& why);
    void giveUp();
    // Ends the reading; the delegate hears of it unless it was a stop.
    void end(std::optional<SpeechSynthesisFailure> failure);

    SpeechSynthesizerDelegate* delegate = nullptr;
    std::shared_ptr<SpeechUtterance> reading;
    std::shared_ptr<Line> line;
    std::unique_ptr<QTimer> watchdog;
    std::unique_ptr<SpeechEngineThread> engine;
};

} // namespace kit
