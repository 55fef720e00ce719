#pragma once

namespace kit {

// Whether the process has begun to quit (its run loop got a quit, a signal asked for one, its
// display went). From then on nothing new starts: no request goes out.
class Termination final {
public:
    // Any thread, and a signal handler (it only stores a lock-free flag); later calls do nothing more.
    static void begin();
    [[nodiscard]] static bool hasBegun();
    // For a test that runs one quit after another in one process.
    static void resetForTesting();
};

} // namespace kit
