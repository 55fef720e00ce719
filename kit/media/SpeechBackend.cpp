/*
 * Keeps the process's speech backend in a slot whose default is a proxy over a plugin module. The
 * proxy forwards each call to the module's backend and answers by itself when the module gives
 * none. current and install read and replace that slot.
 */
#include "kit/media/SpeechBackend.h"

#include "kit/core/BackendSlot.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Plugin.h"

namespace kit {

namespace {

// The real backend lives in the "pocketsphinx" module: it is loaded on the first call, not when
// a screen makes its recogniser. Without the module no locale has a recogniser.
class ModuleSpeechBackend final : public SpeechBackend {
public:
    SpeechAuthorizationStatus authorizationStatus() override
    {
        const auto real = loaded();
        // Without a module, authorisation still reads as granted while supportsLocale is false, so
        // a recogniser's task reports Unavailable rather than Denied.
        return real ? real->authorizationStatus() : SpeechAuthorizationStatus::Authorized;
    }

    void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> reply) override
    {
        if (const auto real = loaded())
            real->requestAuthorization(std::move(reply));
        else
            Dispatch::globalAsync([reply = std::move(reply)] { reply(SpeechAuthorizationStatus::Authorized); });
    }

    bool supportsLocale(const QString& localeIdentifier) override
    {
        const auto real = loaded();
        return real && real->supportsLocale(localeIdentifier);
    }

    void prepare(const QString& localeIdentifier) override
    {
        if (const auto real = loaded())
            real->prepare(localeIdentifier);
    }

    std::shared_ptr<SpeechRecognitionSession> startRecognition(const QString& localeIdentifier,
                                                               bool reportPartialResults,
                                                               SpeechRecognitionEvents events) override
    {
        const auto real = loaded();
        // A null session makes the recogniser's task report Failed.
        return real ? real->startRecognition(localeIdentifier, reportPartialResults, std::move(events)) : nullptr;
    }

private:
    std::shared_ptr<SpeechBackend> loaded() { return module.get(); }

    PluginInstance<SpeechBackend> module{QStringLiteral("pocketsphinx")};
};

BackendSlot<SpeechBackend, ModuleSpeechBackend>& slot()
{
    // A function-local static, so the slot is built on first use.
    static BackendSlot<SpeechBackend, ModuleSpeechBackend> installed;
    return installed;
}

} // namespace

std::shared_ptr<SpeechBackend> SpeechBackend::current()
{
    return slot().get();
}

void SpeechBackend::install(std::shared_ptr<SpeechBackend> backend)
{
    slot().set(std::move(backend));
}

} // namespace kit
