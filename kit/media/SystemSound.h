#pragma once

namespace kit {

// The platform's short system sounds, by number (1520: a light click).
class SystemSound final {
public:
    static void play(int soundID);
};

} // namespace kit
