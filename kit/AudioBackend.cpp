/*
 * Holds the process's one AudioBackend in a function-local BackendSlot built on first use:
 * current() reads from it and install() hands a new backend to it.
 */
#include "kit/AudioBackend.h"

#include "kit/BackendSlot.h"
#include "kit/QtAudioBackend.h"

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
