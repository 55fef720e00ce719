#pragma once
#include "kit/net/Reachability.h"

#include <optional>

namespace kit::testing {

// A monitor whose reports a test sends. A report set before monitoring starts is sent on
// start, as a real monitor's first report would be.
class ScriptedReachability final : public Reachability {
public:
    void startMonitoring() override
    {
        monitoring = true;
        if (pending)
            report(*std::exchange(pending, std::nullopt));
    }
    void stopMonitoring() override { monitoring = false; }

    void setStatus(Status status)
    {
        if (monitoring)
            report(status);
        else
            pending = status;
    }
    [[nodiscard]] bool isMonitoring() const { return monitoring; }

private:
    bool monitoring = false;
    std::optional<Status> pending;
};

} // namespace kit::testing
