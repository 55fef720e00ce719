#include "kit/media/SpeechBackend.h"

#include "kit/core/BackendSlot.h"
#include "kit/media/PocketSphinxBackend.h"

namespace kit {

namespace {
BackendSlot<SpeechBackend, PocketSphinxBackend>& slot()
{
    static BackendSlot<SpeechBackend, PocketSphinxBackend> installed;
    return installed;
}
} // namespace

std::shared_ptr<SpeechBackend> SpeechBackend::current()
{
    return slot().get();
}

void SpeechBackend::install(std::shared_ptr<SpeechBackend> backend)
{
    slot().set(std::move(backend));
}

} // namespace kit
