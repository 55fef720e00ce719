#pragma once
#include "kit/AudioBackend.h"

#include <QPointer>

class QSoundEffect;

namespace kit {

// The real audio backend: the default microphone through QAudioSource on a capture thread of its
// own, and the system sounds through QSoundEffect. A desktop asks no microphone permission, so it
// is always granted; a machine without a microphone fails at start instead.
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
    QPointer<QSoundEffect> click;
};

} // namespace kit
