#pragma once

namespace kit {

// SIGTERM (a logout, a shutdown), SIGINT (Ctrl-C) and SIGHUP (the terminal closed) end the
// process through its run loop, as a quit does, instead of at once: what is under way is kept by
// the quit's observers. Qt's pattern for Unix signals: the handler only writes the signal's number
// to a socket pair, and a socket notifier on the main thread reads it and quits the run loop.
// Call once, on the main thread, after the QCoreApplication is made; later calls do nothing.
class QuitSignals final {
public:
    static bool install();
};

} // namespace kit
