/*
 * Every 10 ms, on the owning thread's event loop, samples how long it has been since the last
 * progressed() call. It subtracts the time the own thread and helper threads spent waiting to run,
 * as ThreadClock reports it, and keeps the longest such stall.
 */
#include "ProgressWatch.h"

#include <QDir>
#include <QFile>

#include <algorithm>

ProgressWatch::ProgressWatch(QByteArray helpers) : helpers(std::move(helpers))
{
    timer.setInterval(10);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] { tick(); });
    sinceProgress.start();
    waitedAtProgress = waitedAtTick = waitedNs();
    timer.start();
}

qint64 ProgressWatch::waitedNs()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        // Helpers are looked up by their comm name on every call, so threads started after
        // construction are counted too.
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == helpers) {
            const pid_t thread = pid_t(task.toInt());
            helperWaits[thread] = std::max(helperWaits[thread], ThreadClock(thread).now().waitedNs);
        }
    }
    qint64 waited = own.now().waitedNs;
    for (const auto& [thread, helperWaited] : helperWaits)
        waited += helperWaited;
    return waited;
}

// Example: 50 ms since the last progress, of which 30 ms were spent waiting for a processor, gives
// a 20 ms stall.
qint64 ProgressWatch::stallNs() const { return sinceProgress.nsecsElapsed() - (waitedAtTick - waitedAtProgress); }

void ProgressWatch::tick()
{
    waitedAtTick = waitedNs();
    if (std::exchange(moved, false)) {
        sinceProgress.restart();
        waitedAtProgress = waitedAtTick;
        return;
    }
    longestNs = std::max(longestNs, stallNs());
}

void ProgressWatch::stop()
{
    if (std::exchange(stopped, true))
        return;
    tick();
    timer.stop();
}

qint64 ProgressWatch::longestStallMs() const { return longestNs / 1000000; }
