#pragma once

namespace kit {

class ApplicationDelegate;

// Hands the process to the run loop with `delegate`: launches it, tells it each time the
// application becomes active, and returns the loop's exit status. A QApplication must exist.
int ApplicationMain(ApplicationDelegate& delegate);

} // namespace kit
