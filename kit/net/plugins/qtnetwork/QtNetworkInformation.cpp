// Qt Network behind kit's network status: QNetworkInformation.
#include "kit/core/Plugin.h"
#include "kit/net/NetworkModules.h"

#include <QNetworkInformation>

namespace {

using kit::Reachability;

// Maps Qt's single QNetworkInformation instance to kit's reachability. loadInformation must
// succeed first; until then watchInformation connects nothing and informationStatus returns
// NotDetermined.
class QtNetworkInformation final : public kit::NetworkInformationSource {
public:
    bool loadInformation(bool tryDefault, const QStringList& fallbacks) override
    {
        // An instance already loaded by any caller counts as success, since Qt keeps only one.
        if (QNetworkInformation::instance())
            return true;
        if (tryDefault && QNetworkInformation::loadDefaultBackend())
            return true;
        // Fallbacks are tried in the order given, stopping at the first that loads.
        for (const QString& name : fallbacks) {
            if (QNetworkInformation::loadBackendByName(name))
                return true;
        }
        return false;
    }

    void watchInformation(QObject* context, std::function<void()> changed) override
    {
        QNetworkInformation* info = QNetworkInformation::instance();
        if (!info)
            return;
        // Both signals call the same `changed`, run in `context`'s thread and disconnected once
        // `context` is destroyed.
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, context, changed);
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, context, changed);
    }

    Reachability::Status informationStatus() const override
    {
        const QNetworkInformation* info = QNetworkInformation::instance();
        if (!info)
            return Reachability::NotDetermined;
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Unknown:
            return Reachability::NotDetermined;
        case QNetworkInformation::Reachability::Disconnected:
        case QNetworkInformation::Reachability::Local:
            return Reachability::NotReachable;
        // Site and Online both count as reachable. The transport medium then picks WWAN for
        // cellular and WiFi for anything else, unknown included.
        case QNetworkInformation::Reachability::Site:
        case QNetworkInformation::Reachability::Online:
            break;
        }
        return info->transportMedium() == QNetworkInformation::TransportMedium::Cellular ? Reachability::ReachableViaWWAN
                                                                                         : Reachability::ReachableViaWiFi;
    }
};

} // namespace

extern "C" KIT_PLUGIN_EXPORT void* kit_plugin_create_qtnetwork()
{
    return static_cast<kit::NetworkInformationSource*>(new QtNetworkInformation);
}
