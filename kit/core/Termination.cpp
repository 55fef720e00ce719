#include "kit/core/Termination.h"

#include <atomic>

namespace kit {

namespace {
std::atomic<bool> begun{false};
// What makes begin() safe in a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free);
} // namespace

void Termination::begin() { begun.store(true); }

bool Termination::hasBegun() { return begun.load(); }

void Termination::resetForTesting() { begun.store(false); }

} // namespace kit
