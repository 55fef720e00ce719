#pragma once
#include "kit/media/AudioFormat.h"

#include <QtGlobal>
#include <vector>

namespace kit {

// A stretch of captured audio: whole frames of interleaved 16-bit samples in one format.
class AudioPCMBuffer final {
public:
    AudioPCMBuffer() = default;
    // Samples past the last whole frame are dropped.
    AudioPCMBuffer(const AudioFormat& format, std::vector<qint16> interleavedSamples);

    [[nodiscard]] const AudioFormat& format() const { return fmt; }
    [[nodiscard]] int frameLength() const;
    [[nodiscard]] const std::vector<qint16>& samples() const { return data; }

private:
    AudioFormat fmt;
    std::vector<qint16> data;
};

} // namespace kit
