#pragma once
#include <QtGlobal>

#include <sys/types.h>

// What the kernel counted for one thread of this process (its schedstat): the time it ran, and the
// time it was ready to run but waited for a processor. The wait is all a loaded machine adds to a
// thread's stretch of work; the rest of a stretch is its own running and blocking (a sleep, a
// lock, a wait for another thread), which no load makes longer.
class ThreadClock final {
public:
    struct Times {
        qint64 ranNs = 0;
        qint64 waitedNs = 0;
    };

    // The calling thread's.
    ThreadClock();
    explicit ThreadClock(pid_t thread) : thread(thread) {}

    [[nodiscard]] pid_t id() const { return thread; }
    // So far; zeros once the thread is gone.
    [[nodiscard]] Times now() const;

private:
    pid_t thread;
};
