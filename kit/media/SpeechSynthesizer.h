#pragma once
#include "kit/media/SpeechSynthesisBackend.h"

#include <QString>
#include <memory>
#include <optional>

namespace kit {

// A voice of the speech engine, named by its language ("en-US" form).
class SpeechSynthesisVoice final {
public:
    // None when the engine has no voice for the language.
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

class SpeechSynthesizer;

class SpeechSynthesizerDelegate {
public:
    virtual ~SpeechSynthesizerDelegate() = default;
    // The utterance was spoken to its end (not after a stop).
    virtual void didFinishSpeechUtterance(SpeechSynthesizer* synthesizer, const std::shared_ptr<SpeechUtterance>& utterance) = 0;
};

// Speaks utterances, one at a time, on the speech backend installed when it first speaks (the
// engine is loaded then, not when the synthesiser is made). Main thread only.
class SpeechSynthesizer final {
public:
    enum class Boundary { Immediate, Word };

    SpeechSynthesizer() = default;
    ~SpeechSynthesizer();
    SpeechSynthesizer(const SpeechSynthesizer&) = delete;
    SpeechSynthesizer& operator=(const SpeechSynthesizer&) = delete;

    void setDelegate(SpeechSynthesizerDelegate* next) { delegate = next; }
    [[nodiscard]] SpeechSynthesizerDelegate* getDelegate() const { return delegate; }

    // Cuts off what is being spoken and speaks the utterance.
    void speakUtterance(const std::shared_ptr<SpeechUtterance>& utterance);
    // True when something was being spoken.
    bool stopSpeakingAtBoundary(Boundary boundary);
    [[nodiscard]] bool isSpeaking() const;

private:
    SpeechSynthesizerDelegate* delegate = nullptr;
    std::unique_ptr<SpeechSynthesisChannel> channel;
};

} // namespace kit
