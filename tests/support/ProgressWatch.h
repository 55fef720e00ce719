#pragma once
#include "ThreadClock.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>

#include <map>

// The longest the work watched went without progress (told by progressed(), on the thread it is
// made on), less what that thread and its helper threads (those of this process named `helpers`,
// such as a decoder's own) waited for a processor meanwhile: their own working and blocking, which
// no load makes longer, as a timer every 10 ms sees it.
class ProgressWatch final {
public:
    explicit ProgressWatch(QByteArray helpers);
    void progressed() { moved = true; }
    // What follows is not counted (the work ended).
    void stop();
    [[nodiscard]] qint64 longestStallMs() const;

private:
    void tick();
    [[nodiscard]] qint64 waitedNs();
    [[nodiscard]] qint64 stallNs() const;

    const QByteArray helpers;
    const ThreadClock own;
    QTimer timer;
    QElapsedTimer sinceProgress;
    std::map<pid_t, qint64> helperWaits; // a helper that ended keeps its last count
    qint64 waitedAtProgress = 0;
    qint64 waitedAtTick = 0;
    qint64 longestNs = 0;
    bool moved = false;
    bool stopped = false;
};
