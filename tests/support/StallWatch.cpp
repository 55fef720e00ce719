#include "StallWatch.h"

#include <algorithm>

StallWatch::StallWatch()
{
    timer.setInterval(10);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
        longestStallNs = std::max(longestStallNs, stallSinceTickNs());
        longestGap = std::max(longestGap, sinceTick.restart());
        waitedAtTickNs = clock.now().waitedNs;
    });
    sinceTick.start();
    waitedAtTickNs = clock.now().waitedNs;
    timer.start();
}

qint64 StallWatch::stallSinceTickNs() const { return sinceTick.nsecsElapsed() - (clock.now().waitedNs - waitedAtTickNs); }

qint64 StallWatch::longestStallMs() const
{
    return (stopped ? longestStallNs : std::max(longestStallNs, stallSinceTickNs())) / 1000000;
}

void StallWatch::stop()
{
    if (std::exchange(stopped, true))
        return;
    longestStallNs = std::max(longestStallNs, stallSinceTickNs());
    longestGap = longestGapMs();
    timer.stop();
}
