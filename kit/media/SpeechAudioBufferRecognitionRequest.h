#pragma once
#include "kit/media/AudioPCMBuffer.h"

#include <memory>
#include <mutex>
#include <vector>

namespace kit {

class SpeechRecognitionSession;

// Audio for one recognition task, appended as it is captured (from any thread), then ended.
class SpeechAudioBufferRecognitionRequest final {
public:
    void setShouldReportPartialResults(bool report) { partials = report; }
    [[nodiscard]] bool shouldReportPartialResults() const { return partials; }

    void appendAudioPCMBuffer(const AudioPCMBuffer& buffer);
    void endAudio();

private:
    friend class SpeechRecognizer;
    // Hands what came before the task existed to its session, and everything after.
    void attach(const std::shared_ptr<SpeechRecognitionSession>& session);

    bool partials = true;
    std::mutex mutex;
    std::weak_ptr<SpeechRecognitionSession> target;
    std::vector<AudioPCMBuffer> early;
    bool ended = false;
    bool attached = false;
};

} // namespace kit
