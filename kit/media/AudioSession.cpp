/*
 * Holds the process-wide session. Permission questions go to the current audio backend, and the
 * category is only stored in atomics.
 */
#include "kit/media/AudioSession.h"

namespace kit {

AudioSession& AudioSession::sharedInstance()
{
    // Built on first use, and C++ makes that initialisation thread-safe.
    static AudioSession session;
    return session;
}

RecordPermission AudioSession::recordPermission() const
{
    return AudioBackend::current()->recordPermission();
}

void AudioSession::requestRecordPermission(std::function<void(bool granted)> reply) const
{
    AudioBackend::current()->requestRecordPermission(std::move(reply));
}

bool AudioSession::setCategory(Category category, int options)
{
    currentCategory.store(category);
    currentOptions.store(options);
    return true;
}

} // namespace kit
