#pragma once

namespace kit {

// The shape of captured audio: interleaved signed 16-bit samples at a rate, in channels.
struct AudioFormat final {
    double sampleRate = 0;
    int channelCount = 0;

    [[nodiscard]] bool isValid() const { return sampleRate > 0 && channelCount > 0; }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

} // namespace kit
