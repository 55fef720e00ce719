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

// For a launch that quits before ApplicationMain (another process has its data): ends what
// prepareApplication started, before the application object goes.
void abandonApplication();

} // namespace kit
