#pragma once
#include <QString>
#include <functional>
#include <memory>

namespace kit {

// What one utterance asks of the engine. `language` empty: the engine's default voice.
struct SpeechSynthesisRequest final {
    QString text;
    QString language;    // "en-US" form
    float rate = 0.5f;   // the platform's scale: 0 slowest, 0.5 normal, 1 fastest
    float volume = 1.0f; // 0 to 1
};

// One synthesiser's line to the speech engine. Used on the main thread only.
class SpeechSynthesisChannel {
public:
    virtual ~SpeechSynthesisChannel() = default;
    // Cuts off whatever is spoken and speaks the request; `finished` runs on the main thread when
    // it has been spoken to its end (never after stop(), another speak() or the channel's end).
    virtual void speak(const SpeechSynthesisRequest& request, std::function<void()> finished) = 0;
    // Silences the channel at once.
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isSpeaking() const = 0;
};

// The machine's speech synthesis. The real backend (Qt TextToSpeech) is a module loaded on first
// use; tests install the scriptable one from kit/testing.
class SpeechSynthesisBackend {
public:
    virtual ~SpeechSynthesisBackend() = default;

    // The installed backend: the real one, loaded now if need be, unless another was installed.
    // Never null: without a loadable engine a silent backend stands in (it has no voice and
    // finishes every utterance at once).
    [[nodiscard]] static std::shared_ptr<SpeechSynthesisBackend> current();
    // Installs a backend for synthesisers made from now on; null puts the real one back.
    static void install(std::shared_ptr<SpeechSynthesisBackend> backend);

    // The engine in use ("speechd", "flite"...); empty when none loaded.
    [[nodiscard]] virtual QString engineName() const = 0;
    // Whether a voice speaks the language ("zh-CN" form; a voice of the same language in
    // another region counts).
    [[nodiscard]] virtual bool hasVoice(const QString& language) = 0;
    [[nodiscard]] virtual std::unique_ptr<SpeechSynthesisChannel> makeChannel() = 0;
};

} // namespace kit
