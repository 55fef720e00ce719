#include "kit/media/SpeechSynthesizer.h"

namespace kit {

std::optional<SpeechSynthesisVoice> SpeechSynthesisVoice::voiceWithLanguage(const QString& language)
{
    if (language.isEmpty() || !SpeechSynthesisBackend::current()->hasVoice(language))
        return std::nullopt;
    return SpeechSynthesisVoice(language);
}

SpeechSynthesizer::~SpeechSynthesizer()
{
    if (channel)
        channel->stop();
}

void SpeechSynthesizer::speakUtterance(const std::shared_ptr<SpeechUtterance>& utterance)
{
    if (!utterance)
        return;
    if (!channel)
        channel = SpeechSynthesisBackend::current()->makeChannel();
    SpeechSynthesisRequest request;
    request.text = utterance->speechString;
    request.language = utterance->voice ? utterance->voice->language() : QString();
    request.rate = utterance->rate;
    request.volume = utterance->volume;
    // The channel never calls back once this synthesiser (its owner) is gone.
    channel->speak(request, [this, utterance] {
        if (delegate)
            delegate->didFinishSpeechUtterance(this, utterance);
    });
}

bool SpeechSynthesizer::stopSpeakingAtBoundary(Boundary)
{
    if (!channel)
        return false;
    const bool speaking = channel->isSpeaking();
    channel->stop();
    return speaking;
}

bool SpeechSynthesizer::isSpeaking() const { return channel && channel->isSpeaking(); }

} // namespace kit
