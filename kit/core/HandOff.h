#pragma once

#if defined(__SANITIZE_THREAD__)
#define KIT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIT_THREAD_SANITIZER 1
#endif
#endif
#ifdef KIT_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace kit {

// Qt passes an event to another thread under its own locks, which the thread sanitizer cannot
// see (Qt is not built with it). handOver() before posting and takeOver() where the event is
// received tell it that everything done before the hand-off happens before the receiver runs:
// without them every block carried by an event is a false race.
inline void handOver([[maybe_unused]] const void* parcel)
{
#ifdef KIT_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(parcel));
#endif
}

inline void takeOver([[maybe_unused]] const void* parcel)
{
#ifdef KIT_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(parcel));
#endif
}

} // namespace kit
