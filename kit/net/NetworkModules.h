#pragma once
#include "kit/net/NetworkBackend.h"

namespace kit {

// What the `curl` module makes: the HTTP exchange (see NetworkBackend::start).
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    [[nodiscard]] virtual std::unique_ptr<HttpExchange> start(QObject* owner, const HttpRequest& request,
                                                             std::chrono::milliseconds transferTimeout,
                                                             HttpExchange::Notices notices) = 0;
};

// What the `qtnetwork` module makes: the system's network information (see NetworkBackend).
class NetworkInformationSource {
public:
    virtual ~NetworkInformationSource() = default;
    [[nodiscard]] virtual bool loadInformation(bool tryDefault, const QStringList& fallbacks) = 0;
    virtual void watchInformation(QObject* context, std::function<void()> changed) = 0;
    [[nodiscard]] virtual Reachability::Status informationStatus() const = 0;
};

} // namespace kit
