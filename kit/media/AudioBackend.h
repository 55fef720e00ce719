#pragma once
#include "kit/media/AudioCapture.h"
#include "kit/media/AudioFormat.h"

#include <QString>
#include <functional>
#include <memory>

namespace kit {

enum class RecordPermission { Undetermined, Denied, Granted };

// The machine's audio as the platform offers it to an application: microphone permission, capture
// and the system sounds. The real backend captures with Qt Multimedia; tests install the scriptable
// one from kit/testing.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // The installed backend (the real one unless another was installed).
    [[nodiscard]] static std::shared_ptr<AudioBackend> current();
    // Installs a backend for what is made from now on; null puts the real one back.
    static void install(std::shared_ptr<AudioBackend> backend);

    [[nodiscard]] virtual RecordPermission recordPermission() = 0;
    // Asks for the microphone; `reply` runs once, on another thread.
    virtual void requestRecordPermission(std::function<void(bool granted)> reply) = 0;

    // The format the microphone delivers; invalid when there is no microphone.
    [[nodiscard]] virtual AudioFormat inputFormat() = 0;
    // Starts capturing in `format`; null (with `error` set) when it cannot.
    [[nodiscard]] virtual std::unique_ptr<AudioCapture> startCapture(const AudioFormat& format,
                                                                     AudioCapture::Sink sink,
                                                                     QString* error) = 0;

    // Plays one of the platform's short system sounds; unknown ids play nothing. Main thread.
    virtual void playSystemSound(int soundID) = 0;
};

} // namespace kit
