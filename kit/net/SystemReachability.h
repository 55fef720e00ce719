#pragma once
#include "kit/net/Reachability.h"

#include <QObject>
#include <QStringList>

namespace kit {

// The system's monitor, on Qt's network information (from the network module): the default
// backend, then the others named. With none available it reports "reachable" once, so the
// application stays usable. Started while a window is on its way to the screen, it loads its
// backend once that window has painted.
class SystemReachability final : public Reachability {
public:
    explicit SystemReachability(QStringList fallbackBackends = {QStringLiteral("glib")},
                                bool tryDefaultBackend = true);
    ~SystemReachability() override;
    void startMonitoring() override;
    void stopMonitoring() override;

private:
    void startBackend();
    void reportCurrent();

    QStringList fallbackBackends;
    bool tryDefaultBackend;
    std::unique_ptr<QObject> context;
};

} // namespace kit
