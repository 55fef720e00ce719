/*
 * Gives each synthesiser a channel that holds only a weak reference to the backend, so a channel
 * that outlives its backend does nothing. All shared state lives in the backend and is guarded by
 * its mutex. Every speak or stop first passes through answer(), which may block to imitate a hung
 * engine. A speaking channel is an entry in live, keyed by the channel's address. finishSpeaking
 * ends every such entry and delivers its finished event.
 */
#include "kit/testing/ScriptedSpeechSynthesisBackend.h"

#include <algorithm>

namespace kit::testing {

class ScriptedSpeechChannel final : public SpeechSynthesisChannel {
public:
    explicit ScriptedSpeechChannel(std::weak_ptr<ScriptedSpeechSynthesisBackend> backend) : backend(std::move(backend)) {}
    // Removes this channel's entry without counting a stop and without waiting in answer(), so
    // live keeps no address of a destroyed channel.
    ~ScriptedSpeechChannel() override
    {
        if (auto b = backend.lock()) {
            std::lock_guard lock(b->mutex);
            release(*b);
        }
    }

    void speak(const SpeechSynthesisRequest& request, SpeechSynthesisEvents events) override
    {
        auto b = backend.lock();
        if (!b)
            return;
        std::unique_lock lock(b->mutex);
        // While the engine is not answering, the call waits here with the mutex released. The
        // mutex is held again before anything below is recorded.
        b->answer(lock);
        // A new utterance first silences this channel's current one, counting a stop if it was
        // speaking, so each channel has at most one live entry.
        silence(*b);
        b->requests.push_back(request);
        // A failing engine still records the request but adds no live entry. failed is called
        // after unlocking, so its handler may call back into the backend.
        if (b->failing) {
            lock.unlock();
            if (events.failed)
                events.failed(QStringLiteral("scripted engine error"));
            return;
        }
        // started is copied before events is moved into live. It is called after unlocking for the
        // same reason as failed.
        const auto started = events.started;
        b->live.emplace_back(this, std::move(events));
        lock.unlock();
        if (started)
            started();
    }

    void stop() override
    {
        if (auto b = backend.lock()) {
            std::unique_lock lock(b->mutex);
            b->answer(lock);
            silence(*b);
        }
    }

private:
    bool isLive(const ScriptedSpeechSynthesisBackend& b) const
    {
        return std::any_of(b.live.begin(), b.live.end(), [this](const auto& e) { return e.first == this; });
    }
    void silence(ScriptedSpeechSynthesisBackend& b)
    {
        if (isLive(b))
            ++b.stopCount;
        release(b);
    }
    void release(ScriptedSpeechSynthesisBackend& b)
    {
        std::erase_if(b.live, [this](const auto& e) { return e.first == this; });
    }

    std::weak_ptr<ScriptedSpeechSynthesisBackend> backend;
};

// A negative answersLeft answers every call, and a positive one is spent one call at a time. At 0
// the call is counted in blocked and waits until releaseBlockedCalls makes it negative. For
// example, after stopAnsweringAfter(1), the first speak passes and the next stop blocks, so
// blockedCalls() is 1.
void ScriptedSpeechSynthesisBackend::answer(std::unique_lock<std::mutex>& lock)
{
    if (answersLeft < 0)
        return;
    if (answersLeft > 0) {
        --answersLeft;
        return;
    }
    ++blocked;
    released.wait(lock, [this] { return answersLeft < 0; });
    --blocked;
}

void ScriptedSpeechSynthesisBackend::setVoices(const QStringList& languages)
{
    std::lock_guard lock(mutex);
    voices = languages;
}

void ScriptedSpeechSynthesisBackend::stopAnsweringAfter(int calls)
{
    std::lock_guard lock(mutex);
    // A negative argument is clamped to 0, meaning no further answers; only releaseBlockedCalls
    // restores answering.
    answersLeft = std::max(calls, 0);
}

void ScriptedSpeechSynthesisBackend::releaseBlockedCalls()
{
    {
        std::lock_guard lock(mutex);
        answersLeft = -1;
    }
    released.notify_all();
}

int ScriptedSpeechSynthesisBackend::blockedCalls() const
{
    std::lock_guard lock(mutex);
    return blocked;
}

void ScriptedSpeechSynthesisBackend::setFailing(bool fail)
{
    std::lock_guard lock(mutex);
    failing = fail;
}

std::vector<SpeechSynthesisRequest> ScriptedSpeechSynthesisBackend::spoken() const
{
    std::lock_guard lock(mutex);
    return requests;
}

int ScriptedSpeechSynthesisBackend::stops() const
{
    std::lock_guard lock(mutex);
    return stopCount;
}

bool ScriptedSpeechSynthesisBackend::speaking() const
{
    std::lock_guard lock(mutex);
    return !live.empty();
}

void ScriptedSpeechSynthesisBackend::finishSpeaking()
{
    std::vector<std::pair<const void*, SpeechSynthesisEvents>> ending;
    {
        std::lock_guard lock(mutex);
        // live is taken out under the lock and its finished events are told afterwards, so
        // handlers may speak again without deadlocking. clear() leaves the moved-from vector
        // definitely empty.
        ending = std::move(live);
        live.clear();
    }
    for (auto& [channel, events] : ending)
        if (events.finished)
            events.finished();
}

bool ScriptedSpeechSynthesisBackend::hasVoice(const QString& language)
{
    std::lock_guard lock(mutex);
    return voices.contains(language);
}

std::unique_ptr<SpeechSynthesisChannel> ScriptedSpeechSynthesisBackend::makeChannel()
{
    // If the backend is not owned by a shared_ptr, weak_from_this is empty and the channel's calls
    // do nothing.
    return std::make_unique<ScriptedSpeechChannel>(weak_from_this());
}

} // namespace kit::testing
