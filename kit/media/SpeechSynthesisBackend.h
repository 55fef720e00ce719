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

// What the engine tells of one utterance. Each may be called from any thread; the synthesiser
// takes them to the main thread and drops those that come after the utterance was cut off.
struct SpeechSynthesisEvents final {
    std::function<void()> started;                // the engine began to speak it
    std::function<void()> finished;               // spoken to its end
    std::function<void(const QString&)> failed;   // the engine could not speak it (why, for the log)
};

// One synthesiser's line to the speech engine. Made, called and destroyed on the synthesiser's
// engine thread (which runs an event loop the engine may report through), never on the main
// thread: any call may take as long as the engine takes to answer.
class SpeechSynthesisChannel {
public:
    virtual ~SpeechSynthesisChannel() = default;
    // Cuts off whatever is spoken and speaks the request, telling how it goes through `events`.
    virtual void speak(const SpeechSynthesisRequest& request, SpeechSynthesisEvents events) = 0;
    // Silences the channel at once.
    virtual void stop() = 0;
};

// The machine's speech synthesis. The real backend (Qt TextToSpeech) is a module loaded on first
// use; tests install the scriptable one from kit/testing.
class SpeechSynthesisBackend {
public:
    virtual ~SpeechSynthesisBackend() = default;

    // The installed backend: the real one, loaded now if need be, unless another was installed.
    // Never null: without a loadable module a silent backend stands in (it has no voice and
    // finishes every utterance at once). Loading reaches no engine, so any thread may ask.
    [[nodiscard]] static std::shared_ptr<SpeechSynthesisBackend> current();
    // Installs a backend for synthesisers made from now on; null puts the real one back.
    static void install(std::shared_ptr<SpeechSynthesisBackend> backend);

    // The three below reach the engine and may take as long as it does: a synthesiser calls them
    // on its engine thread only.

    // The engine in use ("speechd", "flite"...); empty when none loads.
    [[nodiscard]] virtual QString engineName() = 0;
    // Whether a voice speaks the language ("zh-CN" form; a voice of the same language in
    // another region counts).
    [[nodiscard]] virtual bool hasVoice(const QString& language) = 0;
    [[nodiscard]] virtual std::unique_ptr<SpeechSynthesisChannel> makeChannel() = 0;
};

} // namespace kit
