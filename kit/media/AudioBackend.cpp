#include "kit/media/AudioBackend.h"

#include "kit/core/BackendSlot.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/Plugin.h"

namespace kit {

namespace {

// The real backend lives in the "qtaudio" module, which links Qt Multimedia: it is loaded on the
// first call, not when a screen makes its audio engine. Without the module the machine has no
// microphone and plays no sound.
class ModuleAudioBackend final : public AudioBackend {
public:
    RecordPermission recordPermission() override
    {
        const auto real = loaded();
        return real ? real->recordPermission() : RecordPermission::Granted;
    }

    void requestRecordPermission(std::function<void(bool granted)> reply) override
    {
        if (const auto real = loaded())
            real->requestRecordPermission(std::move(reply));
        else
            Dispatch::globalAsync([reply = std::move(reply)] { reply(true); });
    }

    AudioFormat inputFormat() override
    {
        const auto real = loaded();
        return real ? real->inputFormat() : AudioFormat{};
    }

    std::unique_ptr<AudioCapture> startCapture(const AudioFormat& format, AudioCapture::Sink sink,
                                               QString* error) override
    {
        if (const auto real = loaded())
            return real->startCapture(format, std::move(sink), error);
        if (error)
            *error = QStringLiteral("there is no audio backend");
        return nullptr;
    }

    void playSystemSound(int soundID) override
    {
        if (const auto real = loaded())
            real->playSystemSound(soundID);
    }

private:
    std::shared_ptr<AudioBackend> loaded() { return module.get(); }

    PluginInstance<AudioBackend> module{QStringLiteral("qtaudio")};
};

BackendSlot<AudioBackend, ModuleAudioBackend>& slot()
{
    static BackendSlot<AudioBackend, ModuleAudioBackend> installed;
    return installed;
}

} // namespace

std::shared_ptr<AudioBackend> AudioBackend::current()
{
    return slot().get();
}

void AudioBackend::install(std::shared_ptr<AudioBackend> backend)
{
    slot().set(std::move(backend));
}

} // namespace kit
