#pragma once
#include <QElapsedTimer>
#include <QTimer>

// The longest the thread it is made on went without turning its event loop while it lives: a
// timer every 10 ms notes the gaps between its ticks, in time passed and in the time the thread
// itself worked (what a turn that does too much costs, whatever else the machine runs meanwhile).
class StallWatch final {
public:
    StallWatch();
    [[nodiscard]] qint64 longestMs() const;
    // Read on the watched thread.
    [[nodiscard]] qint64 longestWorkingMs() const;

private:
    QTimer timer;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    qint64 workedAtTickNs = 0;
    qint64 longestWorkingNs = 0;
};
