#pragma once
#include "kit/media/SpeechRecognitionSession.h"

#include <QString>
#include <functional>
#include <memory>

namespace kit {

// Values as the platform numbers them (3 is authorised).
enum class SpeechAuthorizationStatus { NotDetermined = 0, Denied = 1, Restricted = 2, Authorized = 3 };

// The machine's speech recognition as the platform offers it to an application. The real backend is
// PocketSphinx (US English); tests install the scriptable one from kit/testing.
class SpeechBackend {
public:
    virtual ~SpeechBackend() = default;

    // The installed backend (the real one unless another was installed).
    [[nodiscard]] static std::shared_ptr<SpeechBackend> current();
    // Installs a backend for recognisers made from now on; null puts the real one back.
    static void install(std::shared_ptr<SpeechBackend> backend);

    [[nodiscard]] virtual SpeechAuthorizationStatus authorizationStatus() = 0;
    // `reply` runs once, on another thread.
    virtual void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> reply) = 0;

    // Whether a recogniser exists for the locale ("en-US" form).
    [[nodiscard]] virtual bool supportsLocale(const QString& localeIdentifier) = 0;
    // Gets ready for recognitions in the locale ahead of the first one (a recogniser was made).
    virtual void prepare(const QString& localeIdentifier) { Q_UNUSED(localeIdentifier) }
    // Starts a recognition for a supported locale; `events` may be called on any thread.
    [[nodiscard]] virtual std::shared_ptr<SpeechRecognitionSession> startRecognition(
        const QString& localeIdentifier, bool reportPartialResults, SpeechRecognitionEvents events) = 0;
};

} // namespace kit
