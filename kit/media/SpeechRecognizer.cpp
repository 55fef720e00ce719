/*
 * Starts recognition tasks for one locale on the backend captured at construction. Each task's
 * events are wired to a new session, and that session is attached to both the task and the
 * request.
 */
#include "kit/media/SpeechRecognizer.h"

#include "kit/core/Log.h"
#include "kit/media/SpeechAudioBufferRecognitionRequest.h"

namespace kit {

SpeechRecognizer::SpeechRecognizer(const QString& localeIdentifier)
    : backend(SpeechBackend::current()), locale(localeIdentifier)
{
}

void SpeechRecognizer::prepare() const { backend->prepare(locale); }

bool SpeechRecognizer::isAvailable() const
{
    return backend->supportsLocale(locale);
}

SpeechAuthorizationStatus SpeechRecognizer::authorizationStatus()
{
    // Static, so it asks the currently installed backend, not the one a recogniser captured.
    return SpeechBackend::current()->authorizationStatus();
}

void SpeechRecognizer::requestAuthorization(std::function<void(SpeechAuthorizationStatus)> reply)
{
    SpeechBackend::current()->requestAuthorization(std::move(reply));
}

std::shared_ptr<SpeechRecognitionTask> SpeechRecognizer::recognitionTask(
    const std::shared_ptr<SpeechAudioBufferRecognitionRequest>& request,
    SpeechRecognitionTask::ResultHandler handler)
{
    auto task = std::make_shared<SpeechRecognitionTask>(std::move(handler));
    // A null request or an unsupported locale still returns a task. The error reaches its handler
    // later, on the main thread, through the same event path as a session's errors.
    if (!request || !isAvailable()) {
        qCDebug(lcKit) << "speech: no recogniser for" << locale;
        task->errorEvent()({SpeechError::Code::Unavailable, QStringLiteral("No recogniser for %1").arg(locale)});
        return task;
    }
    auto session = backend->startRecognition(locale, request->shouldReportPartialResults(),
                                             {task->resultEvent(), task->errorEvent()});
    if (!session) {
        task->errorEvent()({SpeechError::Code::Failed, QStringLiteral("The recogniser could not start")});
        return task;
    }
    task->attach(session);
    // Attaching hands the session any buffers appended before the task existed, and an end already
    // asked for.
    request->attach(session);
    return task;
}

} // namespace kit
