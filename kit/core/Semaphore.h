#pragma once
#include <QSemaphore>

namespace kit {

// A counting semaphore (starting value as given) with a timed wait.
class Semaphore final {
public:
    explicit Semaphore(int value = 0) : semaphore(value) {}

    void signal() { semaphore.release(); }
    // Waits until signalled.
    void wait() { semaphore.acquire(); }
    // Waits at most `seconds`; true when signalled in time.
    [[nodiscard]] bool wait(double seconds);

private:
    QSemaphore semaphore;
};

} // namespace kit
