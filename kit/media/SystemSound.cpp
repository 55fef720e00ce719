/*
 * Plays a numbered system sound through the current audio backend.
 */
#include "kit/media/SystemSound.h"

#include "kit/media/AudioBackend.h"

namespace kit {

void SystemSound::play(int soundID)
{
    AudioBackend::current()->playSystemSound(soundID);
}

} // namespace kit
