#pragma once
#include "kit/media/AudioBackend.h"

#include <QPointer>

namespace kit {

// The real audio backend: the default microphone through QAudioSource on a capture thread of its
// own, and the system sounds through QAudioSink on the default output (none plays without one).
// A desktop asks no microphone permission, so it is always granted; a machine without a
// microphone fails at start instead. Built as the "qtaudio" module.
class QtAudioBackend final : public AudioBackend {
public:
    QtAudioBackend();
    ~QtAudioBackend() override;

    RecordPermission recordPermission() override;
    void requestRecordPermission(std::function<void(bool granted)> reply) override;
    AudioFormat inputFormat() override;
    std::unique_ptr<AudioCapture> startCapture(const AudioFormat& format, AudioCapture::Sink sink,
                                               QString* error) override;
    void playSystemSound(int soundID) override;

private:
    class ClickPlayer;
    QPointer<ClickPlayer> click;
};

} // namespace kit
