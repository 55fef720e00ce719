#include "StallWatch.h"

#include <algorithm>
#include <ctime>

namespace {
qint64 threadWorkedNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

StallWatch::StallWatch()
{
    timer.setInterval(10);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
        longest = std::max(longest, sinceTick.restart());
        const qint64 worked = threadWorkedNs();
        longestWorkingNs = std::max(longestWorkingNs, worked - workedAtTickNs);
        workedAtTickNs = worked;
    });
    sinceTick.start();
    workedAtTickNs = threadWorkedNs();
    timer.start();
}

qint64 StallWatch::longestMs() const { return std::max(longest, sinceTick.elapsed()); }

qint64 StallWatch::longestWorkingMs() const
{
    return std::max(longestWorkingNs, threadWorkedNs() - workedAtTickNs) / 1000000;
}
