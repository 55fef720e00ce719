#pragma once
#include "kit/media/SpeechBackend.h"
#include "kit/media/SpeechRecognitionTask.h"

#include <QString>
#include <memory>

namespace kit {

class SpeechAudioBufferRecognitionRequest;

// A speech recogniser for one locale ("en-US" form), on the speech backend installed when it is
// made. Its tasks report on the main thread.
class SpeechRecognizer final {
public:
    explicit SpeechRecognizer(const QString& localeIdentifier);

    [[nodiscard]] QString localeIdentifier() const { return locale; }
    // False when no recogniser exists for the locale on this machine.
    [[nodiscard]] bool isAvailable() const;
    // Loads the recogniser ahead of the first task, in the background; a task started before it
    // is ready waits for it there. Making a recogniser loads nothing, so screens that never
    // record cost nothing at launch.
    void prepare() const;

    [[nodiscard]] static SpeechAuthorizationStatus authorizationStatus();
    // `reply` runs once, on another thread.
    static void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> reply);

    // Starts recognising the request's audio. Without a recogniser for the locale the task reports
    // the error Unavailable.
    [[nodiscard]] std::shared_ptr<SpeechRecognitionTask> recognitionTask(
        const std::shared_ptr<SpeechAudioBufferRecognitionRequest>& request,
        SpeechRecognitionTask::ResultHandler handler);

private:
    std::shared_ptr<SpeechBackend> backend;
    QString locale;
};

} // namespace kit
