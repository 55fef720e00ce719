#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace kit {

// The network reachability monitor. The shared monitor is the system's unless a test has
// installed another (kit/testing). Reports may arrive on any thread.
class Reachability {
public:
    enum Status : int {
        NotDetermined = -1,
        NotReachable = 0,
        ReachableViaWWAN = 1,
        ReachableViaWiFi = 2,
    };
    using StatusChangeBlock = std::function<void(Status status)>;

    virtual ~Reachability() = default;

    [[nodiscard]] static Reachability& sharedManager();
    // Replaces the shared monitor (tests); the previous one is stopped and dropped.
    static void setSharedManager(std::unique_ptr<Reachability> monitor);

    // Install before startMonitoring() so that the first report is not lost.
    void setReachabilityStatusChangeBlock(StatusChangeBlock block);
    virtual void startMonitoring() = 0;
    virtual void stopMonitoring() = 0;
    [[nodiscard]] Status networkReachabilityStatus() const { return status.load(); }

protected:
    void report(Status newStatus);

private:
    std::atomic<Status> status{NotDetermined};
    std::mutex blockMutex;
    StatusChangeBlock statusBlock;
};

} // namespace kit
