/*
 * Runs one capture from the backend current when the engine was made, handing each buffer to its
 * input node; a second start keeps the running capture.
 */
#include "kit/media/AudioEngine.h"

#include "kit/media/AudioBackend.h"
#include "kit/core/Log.h"

namespace kit {

AudioEngine::AudioEngine()
    : backend(AudioBackend::current()), input(std::make_unique<AudioInputNode>(backend))
{
}

AudioEngine::~AudioEngine()
{
    stop();
}

void AudioEngine::prepare()
{
    // Nothing to allocate ahead: the capture opens the device at start.
}

bool AudioEngine::startAndReturnError(QString* error)
{
    if (capture)
        return true;
    AudioInputNode* node = input.get();
    capture = backend->startCapture(input->outputFormatForBus(0),
                                    [node](const AudioPCMBuffer& buffer) { node->deliver(buffer); }, error);
    if (!capture)
        qCDebug(lcKit) << "audio engine: start failed";
    return capture != nullptr;
}

void AudioEngine::stop()
{
    capture.reset();
    // Only after the reset, as no buffer is delivered once the capture's destructor returns.
    input->discardPending();
}

} // namespace kit
