#pragma once
#include "kit/media/AudioCapture.h"

#include <functional>
#include <memory>
#include <mutex>

namespace kit {

class AudioBackend;

// The microphone side of an audio engine. It has one bus (0) and at most one tap on it: a second
// tap is refused with a warning (the phone stops the program there), so callers remove the old
// tap first.
class AudioInputNode final {
public:
    using TapBlock = std::function<void(const AudioPCMBuffer& buffer)>;

    explicit AudioInputNode(std::shared_ptr<AudioBackend> backend);

    [[nodiscard]] AudioFormat outputFormatForBus(int bus) const;
    // `block` receives buffers of `bufferSize` frames on the capture thread while the engine runs.
    // Only the node's own format is delivered; another one is logged and delivered as the node's.
    void installTapOnBus(int bus, int bufferSize, const AudioFormat& format, TapBlock block);
    // Once it returns, the tap's block is not running and is not called again.
    void removeTapOnBus(int bus);

    // Called by the engine's capture with whatever the microphone delivered.
    void deliver(const AudioPCMBuffer& captured);
    // Drops a partly filled buffer (the engine stopped).
    void discardPending();

private:
    std::shared_ptr<AudioBackend> backend;
    std::mutex tapMutex;
    TapBlock tap;
    int tapFrames = 0;
    AudioFormat tapFormat;
    std::vector<qint16> pending;
};

} // namespace kit
