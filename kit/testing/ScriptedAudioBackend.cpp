/*
 * Scripts an audio backend for tests: setters fix the permission, input format and start error,
 * and feed() pushes buffers into the single capture that startCapture() allows at a time. One
 * mutex guards all state. The sink is stored at start and cleared when the returned Capture is
 * destroyed, which also makes isCapturing() false. Permission replies and fed audio arrive on
 * other threads, as they would from a device.
 */
#include "kit/testing/ScriptedAudioBackend.h"

#include <cmath>
#include <numbers>
#include <thread>

namespace kit::testing {

class ScriptedAudioBackend::Capture final : public AudioCapture {
public:
    explicit Capture(ScriptedAudioBackend* owner) : owner(owner) {}
    // Clearing both fields under the lock means a later feed() delivers nothing and a new start
    // may succeed.
    ~Capture() override
    {
        std::lock_guard lock(owner->mutex);
        owner->running = nullptr;
        owner->sink = nullptr;
    }

private:
    ScriptedAudioBackend* owner;
};

void ScriptedAudioBackend::setRecordPermission(RecordPermission value)
{
    std::lock_guard lock(mutex);
    permission = value;
}

void ScriptedAudioBackend::setPermissionAnswer(bool granted)
{
    std::lock_guard lock(mutex);
    answer = granted;
}

int ScriptedAudioBackend::permissionRequests() const
{
    std::lock_guard lock(mutex);
    return requests;
}

void ScriptedAudioBackend::setInputFormat(const AudioFormat& value)
{
    std::lock_guard lock(mutex);
    format = value;
}

void ScriptedAudioBackend::setStartError(const QString& error)
{
    std::lock_guard lock(mutex);
    startError = error;
}

int ScriptedAudioBackend::startCount() const
{
    std::lock_guard lock(mutex);
    return starts;
}

bool ScriptedAudioBackend::isCapturing() const
{
    std::lock_guard lock(mutex);
    return running != nullptr;
}

bool ScriptedAudioBackend::feed(const AudioPCMBuffer& buffer)
{
    bool delivered = false;
    // A fresh thread that is joined before returning, so the sink runs off the caller's thread.
    // Capturing delivered by reference works because the join happens before it is read.
    std::thread audioThread([&] {
        // The sink is called under the lock, so a capture cannot end while it runs.
        std::lock_guard lock(mutex);
        if (running && sink) {
            sink(buffer);
            delivered = true;
        }
    });
    audioThread.join();
    return delivered;
}

AudioPCMBuffer ScriptedAudioBackend::tone(int frames) const
{
    const AudioFormat f = [this] {
        std::lock_guard lock(mutex);
        return format;
    }();
    std::vector<qint16> samples;
    // One sample per channel per frame, e.g. 480 frames in mono reserve 480 samples.
    samples.reserve(size_t(frames) * size_t(f.channelCount));
    for (int i = 0; i < frames; ++i) {
        // A 440 Hz sine at amplitude 3000 of 32767; at 48000 Hz each frame advances the phase by
        // 440/48000 of a cycle, and every channel gets the same value.
        const auto v = qint16(3000 * std::sin(2 * std::numbers::pi * 440 * i / f.sampleRate));
        for (int c = 0; c < f.channelCount; ++c)
            samples.push_back(v);
    }
    return AudioPCMBuffer(f, std::move(samples));
}

QList<int> ScriptedAudioBackend::playedSounds() const
{
    std::lock_guard lock(mutex);
    return sounds;
}

RecordPermission ScriptedAudioBackend::recordPermission()
{
    std::lock_guard lock(mutex);
    return permission;
}

void ScriptedAudioBackend::requestRecordPermission(std::function<void(bool granted)> reply)
{
    bool granted = false;
    {
        std::lock_guard lock(mutex);
        ++requests;
        granted = answer;
        // The answer becomes the stored permission before the reply, so recordPermission() already
        // reflects it when the reply runs.
        permission = granted ? RecordPermission::Granted : RecordPermission::Denied;
    }
    // Replied on a detached thread, so the caller's reply must not assume it runs on the
    // requesting thread.
    std::thread([reply = std::move(reply), granted] { reply(granted); }).detach();
}

AudioFormat ScriptedAudioBackend::inputFormat()
{
    std::lock_guard lock(mutex);
    return format;
}

std::unique_ptr<AudioCapture> ScriptedAudioBackend::startCapture(const AudioFormat& requested,
                                                                 AudioCapture::Sink deliver, QString* error)
{
    std::lock_guard lock(mutex);
    ++starts;
    // A start fails when an error is scripted, the requested format differs from the input format,
    // or a capture is running; starts counts failed attempts too.
    if (!startError.isEmpty() || requested != format || running) {
        if (error)
            *error = startError.isEmpty() ? QStringLiteral("the scripted microphone is busy") : startError;
        return nullptr;
    }
    auto capture = std::make_unique<Capture>(this);
    // Only a raw pointer is kept; the caller owns the capture, and its destructor clears this
    // field.
    running = capture.get();
    sink = std::move(deliver);
    return capture;
}

void ScriptedAudioBackend::playSystemSound(int soundID)
{
    std::lock_guard lock(mutex);
    sounds << soundID;
}

} // namespace kit::testing
