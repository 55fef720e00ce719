/*
 * Wraps a platform timer so that each tick calls a step on a QObject target held only weakly. Once
 * the target is destroyed, the next tick invalidates the platform timer instead of calling
 * anything.
 */
#include "services/QVTimer.h"

#include <cstdio>

QVTimer::~QVTimer()
{
    // Writes a fixed line to standard output and flushes it, so the timer's destruction shows in
    // the console at once.
    std::fputs("已销毁\n", stdout);
    std::fflush(stdout);
}

std::shared_ptr<QVTimer> QVTimer::scheduledTimer(QObject* target, Selector selector, QVariant userInfo, bool repeats,
                                                 double interval)
{
    auto timer = std::make_shared<QVTimer>();
    timer->appleTarget = target;
    timer->appleSelector = std::move(selector);
    // The platform timer holds the QVTimer (not the target) until it is invalidated.
    timer->appleTimer = kit::Timer::scheduledTimer(
        interval, [timer](kit::Timer&) { timer->timerStart(); }, std::move(userInfo), repeats);
    return timer;
}

void QVTimer::timerStart()
{
    // The QPointer turns null when the target is destroyed, so this check is what stops a tick
    // from reaching a deleted object.
    if (!appleTarget) {
        if (appleTimer)
            appleTimer->invalidate();
        return;
    }
    if (appleSelector)
        appleSelector(appleTarget.data());
}
