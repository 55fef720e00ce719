#pragma once

namespace kit {

class ApplicationDelegate;

// Hands the process to the run loop with `delegate`: launches it, tells it each time the
// application becomes active, and returns the loop's exit status. A QApplication must exist.
int ApplicationMain(ApplicationDelegate& delegate);

// Call before the QApplication is made: sets what backends loaded later need from the start
// (kit::SharedGraphicsContext), and starts getting the fonts ready on another thread
// (kit::FontWarmUp). That thread reads the environment: set every variable before this call,
// none after.
void prepareApplication();

// Made right after the QApplication, so that it goes just before it, after whatever was made
// later (the delegate with its window and screens): ends the work on other threads that uses what
// the application object owns, the fonts above all, before that goes, however early the launch
// quits: the font warm-up, and the global queue's work (kit::Dispatch::stopGlobal; a stored
// conversation's rows still being laid out give up at once).
class ApplicationScope final {
public:
    ApplicationScope() = default;
    ~ApplicationScope();
    ApplicationScope(const ApplicationScope&) = delete;
    ApplicationScope& operator=(const ApplicationScope&) = delete;
};

} // namespace kit
