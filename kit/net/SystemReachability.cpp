#include "kit/net/SystemReachability.h"

#include "kit/core/Log.h"

#include <QNetworkInformation>

namespace kit {

namespace {

Reachability::Status statusOf(const QNetworkInformation& info)
{
    switch (info.reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return Reachability::NotDetermined;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
        return Reachability::NotReachable;
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        break;
    }
    return info.transportMedium() == QNetworkInformation::TransportMedium::Cellular ? Reachability::ReachableViaWWAN
                                                                                    : Reachability::ReachableViaWiFi;
}

bool loadBackend(const QStringList& fallbacks, bool tryDefault)
{
    if (QNetworkInformation::instance())
        return true;
    if (tryDefault && QNetworkInformation::loadDefaultBackend())
        return true;
    for (const QString& name : fallbacks) {
        if (QNetworkInformation::loadBackendByName(name))
            return true;
    }
    return false;
}

} // namespace

SystemReachability::SystemReachability(QStringList fallbackBackends, bool tryDefaultBackend)
    : fallbackBackends(std::move(fallbackBackends))
    , tryDefaultBackend(tryDefaultBackend)
{
}

SystemReachability::~SystemReachability() = default;

void SystemReachability::startMonitoring()
{
    if (context)
        return;
    context = std::make_unique<QObject>();
    // Services on loopback (the devserver) are reachable whatever the machine's own network says.
    if (qEnvironmentVariable("TALQO_NETWORK") == QLatin1String("reachable")) {
        qCDebug(lcKit) << "TALQO_NETWORK=reachable: the network is taken as reachable";
        report(ReachableViaWiFi);
        return;
    }
    if (!loadBackend(fallbackBackends, tryDefaultBackend)) {
        qCDebug(lcKit) << "no network-status backend available; the network is taken as reachable";
        report(ReachableViaWiFi);
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, context.get(), [this] { reportCurrent(); });
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, context.get(), [this] { reportCurrent(); });
    reportCurrent();
}

void SystemReachability::stopMonitoring() { context.reset(); }

void SystemReachability::reportCurrent()
{
    if (const QNetworkInformation* info = QNetworkInformation::instance())
        report(statusOf(*info));
}

} // namespace kit
