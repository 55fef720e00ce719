/*
 * Measures how long the thread it is built on went between 10 ms timer ticks. Each tick closes a
 * gap: the ThreadClock's waited time is taken off the wall time, and the baselines for the next
 * gap are reset.
 */
#include "StallWatch.h"

#include <algorithm>

StallWatch::StallWatch()
{
    timer.setInterval(10);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
        noteStall();
        longestGap = std::max(longestGap, sinceTick.restart());
        const ThreadClock::Times times = clock.now();
        waitedAtTickNs = times.waitedNs;
        ranAtTickNs = times.ranNs;
    });
    sinceTick.start();
    const ThreadClock::Times times = clock.now();
    waitedAtTickNs = times.waitedNs;
    ranAtTickNs = times.ranNs;
    timer.start();
}

void StallWatch::noteStall()
{
    const qint64 stall = stallSinceTickNs();
    const qint64 ran = clock.now().ranNs - ranAtTickNs;
    longestRanNs = std::max(longestRanNs, ran);
    if (stall > longestStallNs) {
        longestStallNs = stall;
        longestStallRanNs = ran;
    }
}

// Wall time since the last tick minus time spent waiting for a processor. For example, 50 ms
// elapsed with 30 ms waited is a 20 ms stall.
qint64 StallWatch::stallSinceTickNs() const { return sinceTick.nsecsElapsed() - (clock.now().waitedNs - waitedAtTickNs); }

qint64 StallWatch::longestStallMs() const
{
    return (stopped ? longestStallNs : std::max(longestStallNs, stallSinceTickNs())) / 1000000;
}

void StallWatch::stop()
{
    if (std::exchange(stopped, true))
        return;
    noteStall();
    longestGap = longestGapMs();
    timer.stop();
}
