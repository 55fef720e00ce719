#include "kit/testing/ScriptedSpeechSynthesisBackend.h"

#include <algorithm>

namespace kit::testing {

class ScriptedSpeechChannel final : public SpeechSynthesisChannel {
public:
    explicit ScriptedSpeechChannel(std::weak_ptr<ScriptedSpeechSynthesisBackend> backend) : backend(std::move(backend)) {}
    ~ScriptedSpeechChannel() override { release(); }

    void speak(const SpeechSynthesisRequest& request, std::function<void()> finished) override
    {
        stop();
        if (auto b = backend.lock()) {
            b->requests.push_back(request);
            b->live.emplace_back(this, std::move(finished));
        }
    }

    void stop() override
    {
        if (auto b = backend.lock(); b && isSpeaking())
            ++b->stopCount;
        release();
    }

    bool isSpeaking() const override
    {
        const auto b = backend.lock();
        return b && std::any_of(b->live.begin(), b->live.end(), [this](const auto& e) { return e.first == this; });
    }

private:
    void release()
    {
        if (auto b = backend.lock())
            std::erase_if(b->live, [this](const auto& e) { return e.first == this; });
    }

    std::weak_ptr<ScriptedSpeechSynthesisBackend> backend;
};

bool ScriptedSpeechSynthesisBackend::speaking() const { return !live.empty(); }

void ScriptedSpeechSynthesisBackend::finishSpeaking()
{
    auto ending = std::move(live);
    live.clear();
    for (auto& [channel, finished] : ending)
        if (finished)
            finished();
}

std::unique_ptr<SpeechSynthesisChannel> ScriptedSpeechSynthesisBackend::makeChannel()
{
    return std::make_unique<ScriptedSpeechChannel>(weak_from_this());
}

} // namespace kit::testing
