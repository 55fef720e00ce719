/*
 * Keeps a process-wide flag that the reachability callback sets.
 */
#include "QVNetworkAvailable.h"

#include "kit/net/Reachability.h"

std::atomic<bool> networkAvailable{false};

void startNetworkMonitoring()
{
    kit::Reachability& monitor = kit::Reachability::sharedManager();
    monitor.setReachabilityStatusChangeBlock([](kit::Reachability::Status status) {
        // NotDetermined and NotReachable both clear the flag, and every other status sets it.
        networkAvailable.store(status != kit::Reachability::NotDetermined && status != kit::Reachability::NotReachable);
    });
    // Starting comes after the callback is installed, so the first report is caught.
    monitor.startMonitoring();
}
