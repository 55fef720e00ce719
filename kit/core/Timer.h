#pragma once
#include <QVariant>
#include <functional>
#include <memory>

class QTimer;

namespace kit {

// A run-loop timer on QTimer, shaped like the platform's: scheduling keeps the timer (and so
// its step and whatever the step holds) alive until it is invalidated; `fire` runs the step at
// once without moving the schedule; a timer without repeat ends after its one step. Main thread.
class Timer final : public std::enable_shared_from_this<Timer> {
public:
    using Step = std::function<void(Timer&)>;

    [[nodiscard]] static std::shared_ptr<Timer> scheduledTimer(double interval, Step step,
                                                               QVariant userInfo = {}, bool repeats = false);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Runs the step now; the next scheduled tick stays where it was. Nothing once invalid.
    void fire();
    // Stops the ticks at once and lets go of the step.
    void invalidate();
    [[nodiscard]] bool isValid() const { return valid; }
    [[nodiscard]] const QVariant& userInfo() const { return info; }
    [[nodiscard]] double timeInterval() const { return interval; }

private:
    Timer(double interval, Step step, QVariant userInfo, bool repeats);
    void tick();

    std::unique_ptr<QTimer> timer;
    Step step;
    QVariant info;
    double interval;
    bool repeats;
    bool valid = true;
};

} // namespace kit
