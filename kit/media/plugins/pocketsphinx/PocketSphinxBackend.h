#pragma once
#include "kit/media/SpeechBackend.h"

namespace kit {

// The real speech backend: PocketSphinx with its US English model (SpeechModel), offline. Other
// locales have no recogniser. A desktop asks no permission for recognition, so it is always
// authorised. Built as the "pocketsphinx" module.
class PocketSphinxBackend final : public SpeechBackend {
public:
    SpeechAuthorizationStatus authorizationStatus() override;
    void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> reply) override;
    bool supportsLocale(const QString& localeIdentifier) override;
    // Loads a decoder on the global queue, so that the first hold does not wait for the model.
    void prepare(const QString& localeIdentifier) override;
    std::shared_ptr<SpeechRecognitionSession> startRecognition(const QString& localeIdentifier,
                                                               bool reportPartialResults,
                                                               SpeechRecognitionEvents events) override;
};

} // namespace kit
