#pragma once
#include "kit/media/AudioPCMBuffer.h"

#include <functional>

namespace kit {

// One running microphone capture of an audio backend; destroying it stops the capture, and no
// buffer is delivered once the destructor has returned.
class AudioCapture {
public:
    // Receives every captured buffer, of any length, on the capture thread.
    using Sink = std::function<void(const AudioPCMBuffer&)>;

    virtual ~AudioCapture() = default;
};

} // namespace kit
