#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace kit {

// Notices when the application's first window has painted its first frame, for the snapshot
// and timing modes of the executable. Works on any platform plugin, offscreen included.
class LaunchProbe final : public QObject {
    Q_OBJECT
public:
    // Runs `callback` once, on the main loop, right after the first paint of a shown window.
    static void afterFirstFrame(std::function<void(QWidget* window)> callback);
    // A PNG of the window as it is shown now; false (and a log line) when it cannot be written
    // or the window has nothing to show.
    [[nodiscard]] static bool saveSnapshot(QWidget* window, const QString& path);
    // Where a launch has got to, for the launch benchmark: with TALQO_LAUNCH_PHASES set, writes
    // "phase NAME NANOSECONDS" (the steady clock, which the benchmark reads too) to standard
    // error. Nothing otherwise.
    static void mark(const char* phase);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit LaunchProbe(std::function<void(QWidget*)> callback);
    std::function<void(QWidget*)> done;
    bool fired = false;
};

} // namespace kit
