/*
 * Backs speech recognition with state that tests drive by hand. Each ScriptedRecognition keeps its
 * own counters under its own mutex. The code under test feeds it through append, endAudio and
 * cancel, while the test calls sendPartial, sendFinal or sendError to deliver events.
 * ScriptedSpeechBackend keeps every recognition it starts, plus the authorization state, behind a
 * separate mutex. Callbacks always run with no lock held.
 */
#include "kit/testing/ScriptedSpeechBackend.h"

#include <thread>

namespace kit::testing {

ScriptedRecognition::ScriptedRecognition(QString locale, bool partials, SpeechRecognitionEvents events)
    : localeId(std::move(locale)), partials(partials), events(std::move(events))
{
}

// Claims the single terminal event under the lock. The first sendFinal or sendError gets true.
// Every later call gets false, and so does any call after cancel. So a recognition reports at most
// one final result or error.
bool ScriptedRecognition::takeFinish()
{
    std::lock_guard lock(mutex);
    if (cancelled || finished)
        return false;
    finished = true;
    return true;
}

void ScriptedRecognition::sendPartial(const QString& text)
{
    {
        std::lock_guard lock(mutex);
        if (cancelled || finished || !partials)
            return;
    }
    // The callback runs after the lock is released, so a handler that calls back into this
    // recognition (cancel, append) does not relock the same mutex.
    events.result(text, false);
}

void ScriptedRecognition::sendFinal(const QString& text)
{
    if (takeFinish())
        events.result(text, true);
}

void ScriptedRecognition::sendError(SpeechError::Code code)
{
    if (takeFinish())
        events.error({code, QStringLiteral("scripted recognition error")});
}

int ScriptedRecognition::framesReceived() const
{
    std::lock_guard lock(mutex);
    return frames;
}

bool ScriptedRecognition::audioEnded() const
{
    std::lock_guard lock(mutex);
    return ended;
}

bool ScriptedRecognition::isCancelled() const
{
    std::lock_guard lock(mutex);
    return cancelled;
}

void ScriptedRecognition::append(const AudioPCMBuffer& buffer)
{
    std::lock_guard lock(mutex);
    // Frames that arrive after endAudio or cancel are not counted. For example, two 1024-frame
    // buffers, then endAudio, then a third buffer leaves framesReceived() at 2048.
    if (!ended && !cancelled)
        frames += buffer.frameLength();
}

void ScriptedRecognition::endAudio()
{
    std::lock_guard lock(mutex);
    ended = true;
}

void ScriptedRecognition::cancel()
{
    std::lock_guard lock(mutex);
    cancelled = true;
}

void ScriptedSpeechBackend::setAuthorizationStatus(SpeechAuthorizationStatus value)
{
    std::lock_guard lock(mutex);
    status = value;
}

void ScriptedSpeechBackend::setAuthorizationAnswer(SpeechAuthorizationStatus value)
{
    std::lock_guard lock(mutex);
    answer = value;
}

int ScriptedSpeechBackend::authorizationRequests() const
{
    std::lock_guard lock(mutex);
    return requests;
}

void ScriptedSpeechBackend::setSupportedLocales(const QStringList& locales)
{
    std::lock_guard lock(mutex);
    supported = locales;
}

std::vector<std::shared_ptr<ScriptedRecognition>> ScriptedSpeechBackend::recognitions() const
{
    std::lock_guard lock(mutex);
    return started;
}

std::shared_ptr<ScriptedRecognition> ScriptedSpeechBackend::lastRecognition() const
{
    std::lock_guard lock(mutex);
    // A test that calls this before anything has started recognition gets nullptr rather than
    // undefined behaviour from back().
    return started.empty() ? nullptr : started.back();
}

SpeechAuthorizationStatus ScriptedSpeechBackend::authorizationStatus()
{
    std::lock_guard lock(mutex);
    return status;
}

void ScriptedSpeechBackend::requestAuthorization(std::function<void(SpeechAuthorizationStatus)> reply)
{
    SpeechAuthorizationStatus given{};
    {
        std::lock_guard lock(mutex);
        ++requests;
        // The answer is read and also becomes the stored status under one lock, so
        // authorizationStatus() already reflects it before the reply arrives.
        given = answer;
        status = answer;
    }
    // The reply runs on a new detached thread. Callers must not expect it on their own thread, or
    // before this method returns.
    std::thread([reply = std::move(reply), given] { reply(given); }).detach();
}

bool ScriptedSpeechBackend::supportsLocale(const QString& localeIdentifier)
{
    std::lock_guard lock(mutex);
    return supported.contains(localeIdentifier);
}

std::shared_ptr<SpeechRecognitionSession> ScriptedSpeechBackend::startRecognition(const QString& localeIdentifier,
                                                                                  bool reportPartialResults,
                                                                                  SpeechRecognitionEvents events)
{
    // The recognition is built before the lock is taken. It is kept in started so the test can
    // reach it through recognitions() or lastRecognition() and script what it hears.
    auto recognition = std::make_shared<ScriptedRecognition>(localeIdentifier, reportPartialResults, std::move(events));
    std::lock_guard lock(mutex);
    started.push_back(recognition);
    return recognition;
}

} // namespace kit::testing
