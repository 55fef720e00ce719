#pragma once

namespace kit {

// The system's settings page of this application. A desktop has none: opening it is recorded
// (and logged) and shows nothing.
class SettingsPage final {
public:
    static void open();
    // How many times open() was called in this process.
    [[nodiscard]] static int openCount();
};

} // namespace kit
