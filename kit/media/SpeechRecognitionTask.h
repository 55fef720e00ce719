#pragma once
#include "kit/media/SpeechError.h"
#include "kit/media/SpeechRecognitionResult.h"

#include <functional>
#include <memory>
#include <optional>

namespace kit {

class SpeechRecognitionSession;

// One recognition under way. Its handler runs on the main thread with a result (partial ones while
// they are asked for, then a final one) or an error; nothing follows a final result or an error.
// A cancelled task reports the error Canceled, once, even when nobody keeps the task any more.
class SpeechRecognitionTask final : public std::enable_shared_from_this<SpeechRecognitionTask> {
public:
    using ResultHandler = std::function<void(const std::optional<SpeechRecognitionResult>& result,
                                             const std::optional<SpeechError>& error)>;
    enum class State { Running, Canceling, Completed };

    explicit SpeechRecognitionTask(ResultHandler handler);
    ~SpeechRecognitionTask();

    void cancel();
    [[nodiscard]] State state() const { return current; }
    [[nodiscard]] bool isCancelled() const { return cancelled; }

private:
    friend class SpeechRecognizer;
    void attach(std::shared_ptr<SpeechRecognitionSession> session);
    // Events for the session: each is handed to the main thread, where the task (if alive) takes it.
    [[nodiscard]] std::function<void(const QString&, bool)> resultEvent();
    [[nodiscard]] std::function<void(const SpeechError&)> errorEvent();
    void takeResult(const QString& text, bool isFinal);
    void takeError(const SpeechError& error);
    void complete();

    ResultHandler handler;
    std::shared_ptr<SpeechRecognitionSession> session;
    State current = State::Running;
    bool cancelled = false;
};

} // namespace kit
