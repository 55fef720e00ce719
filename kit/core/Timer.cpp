#include "kit/core/Timer.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

namespace kit {

namespace {
// The run loop's hold on scheduled timers.
std::unordered_set<std::shared_ptr<Timer>>& scheduled()
{
    static std::unordered_set<std::shared_ptr<Timer>> timers;
    return timers;
}

// Timers still scheduled when the application object goes are stopped with it.
void dropScheduled()
{
    auto timers = std::move(scheduled());
    scheduled().clear();
    for (const auto& timer : timers)
        timer->invalidate();
}
} // namespace

Timer::Timer(double interval, Step step, QVariant userInfo, bool repeats)
    : timer(std::make_unique<QTimer>())
    , step(std::move(step))
    , info(std::move(userInfo))
    , interval(interval)
    , repeats(repeats)
{
    // Below a tenth of a millisecond the platform uses a tenth of a millisecond; Qt counts whole ones.
    const auto ms = std::chrono::milliseconds(std::max<long long>(0, std::llround(interval * 1000)));
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeats);
    timer->setInterval(ms);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this] { tick(); });
}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, Step step, QVariant userInfo, bool repeats)
{
    static const bool cleanupRegistered = [] {
        qAddPostRoutine(dropScheduled);
        return true;
    }();
    Q_UNUSED(cleanupRegistered);
    std::shared_ptr<Timer> timer(new Timer(interval, std::move(step), std::move(userInfo), repeats));
    scheduled().insert(timer);
    timer->timer->start();
    return timer;
}

void Timer::tick()
{
    if (!valid)
        return;
    // The step may invalidate this timer or drop the last reference to it: keep both alive.
    const std::shared_ptr<Timer> self = shared_from_this();
    const Step current = step;
    if (current)
        current(*this);
    if (!repeats)
        invalidate();
}

void Timer::fire() { tick(); }

void Timer::invalidate()
{
    if (!valid)
        return;
    valid = false;
    timer->stop();
    const Step released = std::move(step);
    step = nullptr;
    // Erasing may drop the run loop's reference; callers keep one (tick holds `self`).
    const std::shared_ptr<Timer> self = shared_from_this();
    scheduled().erase(self);
}

} // namespace kit
