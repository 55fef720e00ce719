#pragma once
#include "kit/media/AudioBackend.h"

#include <atomic>

namespace kit {

// The application's shared audio session: what the platform lets it do with the microphone.
class AudioSession final {
public:
    [[nodiscard]] static AudioSession& sharedInstance();

    [[nodiscard]] RecordPermission recordPermission() const;
    // `reply` runs once, on another thread.
    void requestRecordPermission(std::function<void(bool granted)> reply) const;

    enum class Category { SoloAmbient, PlayAndRecord };
    enum CategoryOption { DefaultToSpeaker = 0x8 };
    // A desktop routes sound itself: the category is only kept, and setting it always succeeds.
    bool setCategory(Category category, int options);
    [[nodiscard]] Category category() const { return currentCategory.load(); }
    [[nodiscard]] int categoryOptions() const { return currentOptions.load(); }

private:
    AudioSession() = default;
    std::atomic<Category> currentCategory{Category::SoloAmbient};
    std::atomic<int> currentOptions{0};
};

} // namespace kit
