#include "kit/media/AudioBackend.h"

#include "kit/core/BackendSlot.h"
#include "kit/media/QtAudioBackend.h"

namespace kit {

namespace {
BackendSlot<AudioBackend, QtAudioBackend>& slot()
{
    static BackendSlot<AudioBackend, QtAudioBackend> installed;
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
