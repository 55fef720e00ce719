#pragma once
#include <QString>

namespace kit {

// What a recognition task has heard so far (partial) or in the end (final).
struct SpeechRecognitionResult final {
    QString bestTranscription;
    bool isFinal = false;
};

} // namespace kit
