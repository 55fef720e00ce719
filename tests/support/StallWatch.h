#pragma once
#include "ThreadClock.h"

#include <QElapsedTimer>
#include <QTimer>

// The longest the thread it is made on went without turning its event loop while it lives: a
// timer every 10 ms notes each gap between its ticks, and of each gap the part the thread did not
// spend waiting for a processor (what the kernel counts as such). That part is the thread's own
// work and blocking (a slice of decoding, a sleep, a lock held elsewhere): a stall of either kind
// counts whole, while a loaded machine's delays do not count at all.
class StallWatch final {
public:
    StallWatch();
    // Read on the watched thread.
    [[nodiscard]] qint64 longestStallMs() const;
    // The most the thread ran in one gap (a turn's work, however long it was kept waiting).
    [[nodiscard]] qint64 longestRanMs() const { return longestRanNs / 1000000; }
    // Of the longest stall, the part the thread ran (the rest it was blocked), for a log.
    [[nodiscard]] qint64 longestStallRanMs() const { return longestStallRanNs / 1000000; }
    // The longest gap as the clock on the wall saw it, load included (for a log).
    [[nodiscard]] qint64 longestGapMs() const { return stopped ? longestGap : std::max(longestGap, sinceTick.elapsed()); }
    // Stops watching: what follows (a thread waiting for another to end) is not counted.
    void stop();

private:
    [[nodiscard]] qint64 stallSinceTickNs() const;
    void noteStall();

    QTimer timer;
    QElapsedTimer sinceTick;
    const ThreadClock clock;
    qint64 waitedAtTickNs = 0;
    qint64 ranAtTickNs = 0;
    qint64 longestStallRanNs = 0;
    qint64 longestRanNs = 0;
    qint64 longestGap = 0;
    qint64 longestStallNs = 0;
    bool stopped = false;
};
