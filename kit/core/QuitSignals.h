#pragma once

namespace kit {

// SIGTERM (a logout, a shutdown), SIGINT (Ctrl-C) and SIGHUP (the terminal closed) end the
// process through its run loop, as a quit does, instead of at once: what is under way is kept by
// the quit's observers. Qt's pattern for Unix signals: the handler only writes the signal's number
// to a socket pair, and a socket notifier on the main thread reads it and quits the run loop. The
// quit has begun (Termination) the moment the signal arrives, however busy the main thread is.
class QuitSignals final {
public:
    // Until install(): a signal ends the process at once with status 0, as a quit does, for
    // nothing is open yet (a launch still starting or waiting for its data). Call first thing.
    static void exitUntilInstalled();
    // Call once, on the main thread, after the QCoreApplication is made; later calls do nothing.
    // Where it fails, a signal ends the process the system's way again.
    static bool install();
};

} // namespace kit
