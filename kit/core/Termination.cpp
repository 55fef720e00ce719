#include "kit/core/Termination.h"

#include <atomic>

namespace kit {

namespace {
std::atomic<bool> begun{false};
} // namespace

void Termination::begin() { begun.store(true); }

bool Termination::hasBegun() { return begun.load(); }

void Termination::resetForTesting() { begun.store(false); }

} // namespace kit
