/*
 * Keeps the shared monitor in a function-local slot, filled with a SystemReachability on first
 * use. report() stores the new status first, so the block already reads it. It then calls a copy
 * of the block outside the lock, so the block can replace itself without deadlocking.
 */
#include "kit/net/Reachability.h"

#include "kit/net/SystemReachability.h"

namespace kit {

namespace {
std::unique_ptr<Reachability>& sharedSlot()
{
    static std::unique_ptr<Reachability> monitor;
    return monitor;
}
} // namespace

Reachability& Reachability::sharedManager()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<SystemReachability>();
    return *slot;
}

void Reachability::setSharedManager(std::unique_ptr<Reachability> monitor)
{
    auto& slot = sharedSlot();
    // Stopped before it is dropped, so its reports end first.
    if (slot)
        slot->stopMonitoring();
    slot = std::move(monitor);
}

void Reachability::setReachabilityStatusChangeBlock(StatusChangeBlock block)
{
    std::lock_guard lock(blockMutex);
    statusBlock = std::move(block);
}

void Reachability::report(Status newStatus)
{
    status.store(newStatus);
    StatusChangeBlock block;
    {
        std::lock_guard lock(blockMutex);
        block = statusBlock;
    }
    if (block)
        block(newStatus);
}

} // namespace kit
