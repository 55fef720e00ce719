#pragma once
#include "kit/media/SpeechBackend.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

namespace kit::testing {

// One recognition of the scripted backend: the test says what it hears.
class ScriptedRecognition final : public SpeechRecognitionSession {
public:
    ScriptedRecognition(QString locale, bool partials, SpeechRecognitionEvents events);

    // Reported as the platform would, from the calling thread; nothing once the recognition was
    // cancelled or has finished. A partial is dropped when partials were not asked for.
    void sendPartial(const QString& text);
    void sendFinal(const QString& text);
    void sendError(SpeechError::Code code = SpeechError::Code::Failed);

    [[nodiscard]] QString locale() const { return localeId; }
    [[nodiscard]] int framesReceived() const;
    [[nodiscard]] bool audioEnded() const;
    [[nodiscard]] bool isCancelled() const;

    void append(const AudioPCMBuffer& buffer) override;
    void endAudio() override;
    void cancel() override;

private:
    [[nodiscard]] bool takeFinish();

    QString localeId;
    bool partials;
    SpeechRecognitionEvents events;
    mutable std::mutex mutex;
    int frames = 0;
    bool ended = false;
    bool cancelled = false;
    bool finished = false;
};

// A speech backend for tests: authorisation, supported locales and every recognition are scripted.
// Install it with SpeechBackend::install before making recognisers.
class ScriptedSpeechBackend final : public SpeechBackend {
public:
    void setAuthorizationStatus(SpeechAuthorizationStatus status);
    // How the next request is answered (from another thread); the answer becomes the status.
    // Authorized by default.
    void setAuthorizationAnswer(SpeechAuthorizationStatus answer);
    [[nodiscard]] int authorizationRequests() const;
    // Locales with a recogniser; "en-US", "zh-CN" and "zh-HK" by default.
    void setSupportedLocales(const QStringList& locales);

    // Every recognition started so far, oldest first; null when there is none.
    [[nodiscard]] std::vector<std::shared_ptr<ScriptedRecognition>> recognitions() const;
    [[nodiscard]] std::shared_ptr<ScriptedRecognition> lastRecognition() const;

    SpeechAuthorizationStatus authorizationStatus() override;
    void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> reply) override;
    bool supportsLocale(const QString& localeIdentifier) override;
    std::shared_ptr<SpeechRecognitionSession> startRecognition(const QString& localeIdentifier,
                                                               bool reportPartialResults,
                                                               SpeechRecognitionEvents events) override;

private:
    mutable std::mutex mutex;
    SpeechAuthorizationStatus status = SpeechAuthorizationStatus::Authorized;
    SpeechAuthorizationStatus answer = SpeechAuthorizationStatus::Authorized;
    int requests = 0;
    QStringList supported{QStringLiteral("en-US"), QStringLiteral("zh-CN"), QStringLiteral("zh-HK")};
    std::vector<std::shared_ptr<ScriptedRecognition>> started;
};

} // namespace kit::testing
