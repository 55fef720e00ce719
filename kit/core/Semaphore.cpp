/*
 * Its timed wait rounds seconds to milliseconds, and a wait of zero or fewer seconds tries only
 * once.
 */
#include "kit/core/Semaphore.h"

#include <cmath>

namespace kit {

bool Semaphore::wait(double seconds)
{
    const int ms = seconds > 0 ? int(std::lround(seconds * 1000)) : 0;
    return semaphore.tryAcquire(1, ms);
}

} // namespace kit
