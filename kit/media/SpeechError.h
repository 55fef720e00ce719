#pragma once
#include <QString>

namespace kit {

// Why a recognition task ended without a final result.
struct SpeechError final {
    enum class Code {
        Canceled,     // the task was cancelled
        NoSpeech,     // the audio ended and nothing was recognised
        Unavailable,  // no recogniser for the locale
        Failed,       // the recogniser could not run
    };
    Code code = Code::Failed;
    QString message;
};

} // namespace kit
