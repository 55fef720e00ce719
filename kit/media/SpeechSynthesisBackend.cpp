/*
 * Holds the process's speech synthesis backend behind a mutex. The plugin module is loaded the
 * first time a backend is asked for, and a silent backend is used when it does not load.
 */
#include "kit/media/SpeechSynthesisBackend.h"

#include "kit/core/Plugin.h"

#include <mutex>

namespace kit {

namespace {

// Stands in when no engine loads: nothing is heard, and every utterance ends at once.
class SilentChannel final : public SpeechSynthesisChannel {
public:
    void speak(const SpeechSynthesisRequest&, SpeechSynthesisEvents events) override
    {
        if (events.finished)
            events.finished();
    }
    void stop() override {}
};

class SilentBackend final : public SpeechSynthesisBackend {
public:
    QString engineName() override { return {}; }
    bool hasVoice(const QString&) override { return false; }
    std::unique_ptr<SpeechSynthesisChannel> makeChannel() override { return std::make_unique<SilentChannel>(); }
};

std::mutex slotMutex;
std::shared_ptr<SpeechSynthesisBackend>& slot()
{
    static std::shared_ptr<SpeechSynthesisBackend> installed;
    return installed;
}

} // namespace

std::shared_ptr<SpeechSynthesisBackend> SpeechSynthesisBackend::current()
{
    std::lock_guard lock(slotMutex);
    // A null slot, at start or after install(nullptr), triggers a load on the next call, which is
    // how installing null brings the real backend back.
    if (!slot()) {
        slot() = loadPlugin<SpeechSynthesisBackend>(QStringLiteral("texttospeech"));
        if (!slot())
            slot() = std::make_shared<SilentBackend>();
    }
    return slot();
}

void SpeechSynthesisBackend::install(std::shared_ptr<SpeechSynthesisBackend> backend)
{
    std::lock_guard lock(slotMutex);
    slot() = std::move(backend);
}

} // namespace kit
