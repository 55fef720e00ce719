/*
 * Forwards appended audio and the end of audio to the recognition session that attach supplies,
 * holding earlier buffers in a list. One mutex orders appends, the end and attaching.
 */
#include "kit/media/SpeechAudioBufferRecognitionRequest.h"

#include "kit/media/SpeechRecognitionSession.h"

namespace kit {

void SpeechAudioBufferRecognitionRequest::appendAudioPCMBuffer(const AudioPCMBuffer& buffer)
{
    std::lock_guard lock(mutex);
    if (ended)
        return;
    if (auto session = target.lock())
        session->append(buffer);
    else if (!attached)
        early.push_back(buffer);
}

void SpeechAudioBufferRecognitionRequest::endAudio()
{
    std::lock_guard lock(mutex);
    if (ended)
        return;
    ended = true;
    if (auto session = target.lock())
        session->endAudio();
}

void SpeechAudioBufferRecognitionRequest::attach(const std::shared_ptr<SpeechRecognitionSession>& session)
{
    std::lock_guard lock(mutex);
    target = session;
    attached = true;
    for (const AudioPCMBuffer& buffer : early)
        session->append(buffer);
    early.clear();
    // An end that came before the session is passed on after the early buffers, keeping their
    // order.
    if (ended)
        session->endAudio();
}

} // namespace kit
