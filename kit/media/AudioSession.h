#pragma once
#include "kit/media/AudioBackend.h"

namespace kit {

// The application's shared audio session: what the platform lets it do with the microphone.
class AudioSession final {
public:
    [[nodiscard]] static AudioSession& sharedInstance();

    [[nodiscard]] RecordPermission recordPermission() const;
    // `reply` runs once, on another thread.
    void requestRecordPermission(std::function<void(bool granted)> reply) const;

private:
    AudioSession() = default;
};

} // namespace kit
