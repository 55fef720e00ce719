/*
 * Forwards a sound ID to the current audio backend, which decides whether it plays.
 */
#include "kit/SystemSound.h"

#include "kit/AudioBackend.h"

namespace kit {

void SystemSound::play(int soundID)
{
    AudioBackend::current()->playSystemSound(soundID);
}

} // namespace kit
