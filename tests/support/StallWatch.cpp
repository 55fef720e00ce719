#include "StallWatch.h"

#include <algorithm>

StallWatch::StallWatch()
{
    timer.setInterval(10);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
        longest = std::max(longest, sinceTick.restart());
    });
    sinceTick.start();
    timer.start();
}

qint64 StallWatch::longestMs() const { return std::max(longest, sinceTick.elapsed()); }
