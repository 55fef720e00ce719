#pragma once
#include <QElapsedTimer>
#include <QTimer>

// The longest the thread it is made on went without turning its event loop while it lives: a
// timer every 10 ms notes the gaps between its ticks.
class StallWatch final {
public:
    StallWatch();
    [[nodiscard]] qint64 longestMs() const;

private:
    QTimer timer;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
};
