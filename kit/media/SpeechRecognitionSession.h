#pragma once
#include "kit/media/AudioPCMBuffer.h"
#include "kit/media/SpeechError.h"

#include <QString>
#include <functional>

namespace kit {

// What a running recognition reports, from any thread: results (partial ones only when asked for,
// then one final) or one error. Nothing follows a final result or an error.
struct SpeechRecognitionEvents final {
    std::function<void(const QString& text, bool isFinal)> result;
    std::function<void(const SpeechError& error)> error;
};

// One recognition run inside a speech backend, fed with audio from any thread.
class SpeechRecognitionSession {
public:
    virtual ~SpeechRecognitionSession() = default;
    virtual void append(const AudioPCMBuffer& buffer) = 0;
    // No more audio: the session finishes with a final result or an error.
    virtual void endAudio() = 0;
    // Stop at once; no further events.
    virtual void cancel() = 0;
};

} // namespace kit
