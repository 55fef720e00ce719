#pragma once
#include <QString>

#include <sys/types.h>

// An X display for programs that must run on one (not offscreen): the one DISPLAY names, or else
// a virtual one (Xvfb) started here and stopped with this object. Make it before the QApplication.
class VirtualDisplay final {
public:
    // `own`: always a server of its own, for this process's children only (DISPLAY unchanged).
    explicit VirtualDisplay(bool own = false);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // DISPLAY's value, empty when there is no display (Xvfb missing or it did not start).
    [[nodiscard]] QString name() const { return display; }
    // Whether this object started the server.
    [[nodiscard]] bool started() const { return server > 0; }
    // Kills the server started here outright, as a display server that crashes goes.
    void crash();

private:
    QString display;
    pid_t server = -1;
    bool own = false;
};
