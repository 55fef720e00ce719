#pragma once
#include <QString>

namespace kit {

// Where the offline recogniser's US English model is installed.
class SpeechModel final {
public:
    // The model folder (TALQO_SPEECH_MODEL, else the distribution's place), holding en-us/,
    // en-us.lm.bin and cmudict-en-us.dict; empty when there is none.
    [[nodiscard]] static QString englishDirectory();
};

} // namespace kit
