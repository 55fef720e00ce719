/*
 * Stores one format with its interleaved samples, trimmed to whole frames.
 */
#include "kit/media/AudioPCMBuffer.h"

namespace kit {

AudioPCMBuffer::AudioPCMBuffer(const AudioFormat& format, std::vector<qint16> interleavedSamples)
    : fmt(format), data(std::move(interleavedSamples))
{
    // With 2 channels, 7 samples become 6. A channel count of 0 or less is treated as 1, so
    // nothing is trimmed.
    const auto channels = size_t(qMax(1, fmt.channelCount));
    data.resize(data.size() - data.size() % channels);
}

int AudioPCMBuffer::frameLength() const
{
    return fmt.channelCount > 0 ? int(data.size() / size_t(fmt.channelCount)) : 0;
}

} // namespace kit
