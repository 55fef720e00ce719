#pragma once
#include "kit/media/AudioBackend.h"

#include <QList>
#include <QString>
#include <mutex>

namespace kit::testing {

// An audio backend for tests: permissions, start failures and captured audio are scripted, and
// played system sounds are recorded. Install it with AudioBackend::install before making engines.
class ScriptedAudioBackend final : public AudioBackend {
public:
    void setRecordPermission(RecordPermission permission);
    // How the next permission request is answered (from another thread); the answer also becomes
    // the permission. Granted by default.
    void setPermissionAnswer(bool granted);
    [[nodiscard]] int permissionRequests() const;

    void setInputFormat(const AudioFormat& format);
    // Every start fails with this error until it is set empty again.
    void setStartError(const QString& error);
    [[nodiscard]] int startCount() const;
    [[nodiscard]] bool isCapturing() const;

    // Hands samples to the running capture from another thread, as a microphone does, and returns
    // once they were delivered; false when nothing is capturing.
    bool feed(const AudioPCMBuffer& buffer);
    // A buffer of `frames` frames of a soft tone in the input format.
    [[nodiscard]] AudioPCMBuffer tone(int frames) const;

    [[nodiscard]] QList<int> playedSounds() const;

    RecordPermission recordPermission() override;
    void requestRecordPermission(std::function<void(bool granted)> reply) override;
    AudioFormat inputFormat() override;
    std::unique_ptr<AudioCapture> startCapture(const AudioFormat& format, AudioCapture::Sink sink,
                                               QString* error) override;
    void playSystemSound(int soundID) override;

private:
    class Capture;
    friend class Capture;

    mutable std::mutex mutex;
    RecordPermission permission = RecordPermission::Granted;
    bool answer = true;
    int requests = 0;
    AudioFormat format{48000, 1};
    QString startError;
    int starts = 0;
    AudioCapture::Sink sink;
    Capture* running = nullptr;
    QList<int> sounds;
};

} // namespace kit::testing
