#pragma once
#include "kit/media/AudioInputNode.h"

#include <QString>
#include <memory>

namespace kit {

class AudioBackend;
class AudioCapture;

// Microphone capture shaped like the platform's audio engine: tap the input node, prepare, start,
// stop. It uses the audio backend installed when it is made.
class AudioEngine final {
public:
    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    [[nodiscard]] AudioInputNode* inputNode() { return input.get(); }
    void prepare();
    // Starts capturing; false with `error` set when the microphone cannot be opened.
    [[nodiscard]] bool startAndReturnError(QString* error = nullptr);
    // Once it returns, no tap block runs.
    void stop();
    [[nodiscard]] bool isRunning() const { return capture != nullptr; }

private:
    std::shared_ptr<AudioBackend> backend;
    std::unique_ptr<AudioInputNode> input;
    std::unique_ptr<AudioCapture> capture;
};

} // namespace kit
