/*
 * Turns session events, which may come from any thread, into handler calls on the main thread, and
 * tracks the task's state. resultEvent and errorEvent hold the task weakly, so a task its owner
 * dropped gets no more calls; cancel holds it strongly so that Canceled is still reported.
 * complete moves to Completed and cancels and releases the session. Both take methods check the
 * state first, so at most one final result or error reaches the handler.
 */
#include "kit/media/SpeechRecognitionTask.h"

#include "kit/core/Dispatch.h"
#include "kit/media/SpeechRecognitionSession.h"

#include <QCoreApplication>

namespace kit {

namespace {
// The recogniser's default queue is the main queue.
void onMainThread(std::function<void()> step)
{
    // Without an application object nothing is posted and the event is lost.
    if (QCoreApplication::instance())
        Dispatch::mainAsync(std::move(step));
}
} // namespace

SpeechRecognitionTask::SpeechRecognitionTask(ResultHandler handler) : handler(std::move(handler)) {}

SpeechRecognitionTask::~SpeechRecognitionTask()
{
    // A task destroyed while its session runs stops the session, so no more events are made for
    // it.
    if (session)
        session->cancel();
}

void SpeechRecognitionTask::attach(std::shared_ptr<SpeechRecognitionSession> running)
{
    session = std::move(running);
}

std::function<void(const QString&, bool)> SpeechRecognitionTask::resultEvent()
{
    return [weak = weak_from_this()](const QString& text, bool isFinal) {
        onMainThread([weak, text, isFinal] {
            if (auto task = weak.lock())
                task->takeResult(text, isFinal);
        });
    };
}

std::function<void(const SpeechError&)> SpeechRecognitionTask::errorEvent()
{
    return [weak = weak_from_this()](const SpeechError& error) {
        onMainThread([weak, error] {
            if (auto task = weak.lock())
                task->takeError(error);
        });
    };
}

void SpeechRecognitionTask::cancel()
{
    if (current != State::Running)
        return;
    current = State::Canceling;
    cancelled = true;
    if (session)
        session->cancel();
    // Held strongly: the error arrives even when the owner drops the task right after cancelling.
    onMainThread([task = shared_from_this()] {
        task->takeError({SpeechError::Code::Canceled, QStringLiteral("Recognition request was canceled")});
    });
}

void SpeechRecognitionTask::takeResult(const QString& text, bool isFinal)
{
    // A result that arrives during Canceling is ignored; only the Canceled error is still to come.
    if (current != State::Running)
        return;
    // The state changes before the handler runs, so a handler that cancels or receives another
    // event finds the task already completed.
    if (isFinal)
        complete();
    // The handler may drop the last owner of this task; keep it alive for the call.
    auto keep = shared_from_this();
    if (handler)
        handler(SpeechRecognitionResult{text, isFinal}, std::nullopt);
}

void SpeechRecognitionTask::takeError(const SpeechError& error)
{
    // Errors are accepted in both Running and Canceling, which lets the posted Canceled error
    // through after cancel.
    if (current == State::Completed)
        return;
    complete();
    auto keep = shared_from_this();
    if (handler)
        handler(std::nullopt, error);
}

void SpeechRecognitionTask::complete()
{
    current = State::Completed;
    if (session) {
        session->cancel();
        session.reset();
    }
}

} // namespace kit
