#pragma once

namespace kit {

// Fonts take milliseconds to get ready: fontconfig's files and caches, then Qt's list of every
// installed face. A launch does both on another thread while the application object and the
// first screen are made. Qt would load a configuration of its own if asked for a font before
// the first step is done, so kit's text calls beforeFirstFont() first.
class FontWarmUp final {
public:
    // Before the application object is made: starts loading the configuration.
    static void start();
    // Once the application object exists: the faces are listed next, on the same thread.
    static void applicationReady();
    // For a launch that quits before applicationReady(): ends the thread (once the configuration
    // is loaded), as the application object's going would not wait for it.
    static void finish();
    // Waits until the configuration is loaded (at once when no warm-up was started).
    static void beforeFirstFont();
    // Whether the thread has ended (true when none was started). It ends before the application
    // object is destroyed, however early that is.
    [[nodiscard]] static bool isDone();
};

} // namespace kit
