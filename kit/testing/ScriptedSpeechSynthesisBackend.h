#pragma once
#include "kit/media/SpeechSynthesisBackend.h"

#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace kit::testing {

// A speech backend for tests: nothing is heard; every utterance is recorded and speaks until the
// test ends it. It can also play an engine that fails, or one that stops answering: its calls
// then block as a hung speech daemon's do. The engine's side runs on the synthesisers' engine
// threads, the test's side on any thread. Install it with SpeechSynthesisBackend::install.
class ScriptedSpeechSynthesisBackend final : public SpeechSynthesisBackend,
                                             public std::enable_shared_from_this<ScriptedSpeechSynthesisBackend> {
public:
    // Languages with a voice; "en-US" and "zh-CN" by default.
    void setVoices(const QStringList& languages);
    // The engine answers this many more channel calls (speak, stop), then none: every later
    // call blocks until releaseBlockedCalls(). 0: it answers none.
    void stopAnsweringAfter(int calls);
    // Blocked calls come back, and from now on every call is answered.
    void releaseBlockedCalls();
    // How many calls are blocked in the engine now.
    [[nodiscard]] int blockedCalls() const;
    // Every utterance from now on fails as the engine's error instead of being spoken.
    void setFailing(bool failing);

    // Every utterance asked for, oldest first.
    [[nodiscard]] std::vector<SpeechSynthesisRequest> spoken() const;
    // How many times a channel was silenced while it spoke.
    [[nodiscard]] int stops() const;
    // Whether any channel speaks now.
    [[nodiscard]] bool speaking() const;
    // The utterance being spoken comes to its end: its finished event is told.
    void finishSpeaking();

    QString engineName() override { return QStringLiteral("scripted"); }
    bool hasVoice(const QString& language) override;
    std::unique_ptr<SpeechSynthesisChannel> makeChannel() override;

private:
    friend class ScriptedSpeechChannel;
    // Blocks while the engine does not answer; the lock is held again on return.
    void answer(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex;
    std::condition_variable released;
    QStringList voices{QStringLiteral("en-US"), QStringLiteral("zh-CN")};
    std::vector<SpeechSynthesisRequest> requests;
    int stopCount = 0;
    int answersLeft = -1; // negative: no end
    int blocked = 0;
    bool failing = false;
    // The events of the utterance being spoken, per live channel.
    std::vector<std::pair<const void*, SpeechSynthesisEvents>> live;
};

} // namespace kit::testing
