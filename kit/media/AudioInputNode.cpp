/*
 * Buffers audio from the engine's capture and cuts it into fixed-size chunks for the single tap on
 * bus 0. installTapOnBus sets the chunk size and format. deliver appends samples to a pending
 * vector and calls the tap once per whole chunk. removeTapOnBus and discardPending empty the
 * pending samples. One mutex guards the tap, its size and format, and the pending samples, so
 * delivery on the capture thread and tap changes elsewhere never overlap.
 */
#include "kit/media/AudioInputNode.h"

#include "kit/media/AudioBackend.h"
#include "kit/core/Log.h"

namespace kit {

AudioInputNode::AudioInputNode(std::shared_ptr<AudioBackend> backend) : backend(std::move(backend)) {}

AudioFormat AudioInputNode::outputFormatForBus(int bus) const
{
    // Any bus but 0 gets an empty format, which isValid reports as invalid.
    return bus == 0 ? backend->inputFormat() : AudioFormat{};
}

void AudioInputNode::installTapOnBus(int bus, int bufferSize, const AudioFormat& format, TapBlock block)
{
    if (bus != 0 || bufferSize <= 0 || !block) {
        qCWarning(lcKit) << "audio input: no tap on bus" << bus << "with" << bufferSize << "frames";
        return;
    }
    const AudioFormat own = outputFormatForBus(0);
    if (format != own)
        qCWarning(lcKit) << "audio input: a tap delivers the node's own format only";
    std::lock_guard lock(tapMutex);
    if (tap) {
        qCWarning(lcKit) << "audio input: refused a second tap on bus 0";
        return;
    }
    tap = std::move(block);
    tapFrames = bufferSize;
    tapFormat = own;
    // The new tap starts with no leftover samples from before.
    pending.clear();
}

void AudioInputNode::removeTapOnBus(int bus)
{
    if (bus != 0)
        return;
    std::lock_guard lock(tapMutex);
    tap = nullptr;
    pending.clear();
}

void AudioInputNode::deliver(const AudioPCMBuffer& captured)
{
    std::lock_guard lock(tapMutex);
    // Buffers in any format other than the one fixed at install are dropped, not converted.
    if (!tap || captured.format() != tapFormat)
        return;
    // The chunk is counted in samples, not frames: a 1024-frame tap on 2 channels waits for 2048
    // samples.
    const auto chunk = size_t(tapFrames) * size_t(tapFormat.channelCount);
    pending.insert(pending.end(), captured.samples().begin(), captured.samples().end());
    size_t start = 0;
    // The block runs under the lock, so removeTapOnBus waits for a running block to return.
    while (pending.size() - start >= chunk) {
        tap(AudioPCMBuffer(tapFormat, std::vector<qint16>(pending.begin() + qsizetype(start),
                                                          pending.begin() + qsizetype(start + chunk))));
        start += chunk;
    }
    // Only the remainder, less than one chunk, stays for the next delivery.
    pending.erase(pending.begin(), pending.begin() + qsizetype(start));
}

void AudioInputNode::discardPending()
{
    std::lock_guard lock(tapMutex);
    pending.clear();
}

} // namespace kit
