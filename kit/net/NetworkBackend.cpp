/*
 * Builds the one network backend of the process, which passes requests to the transport from the
 * `curl` plugin and status queries to the source from the `qtnetwork` plugin, asking each
 * PluginInstance at every call. When no transport is available, start() returns an exchange that
 * fails on a later turn of the owner's event loop, so the caller gets finished() just as it would
 * for a refused connection. Without a status source, loading reports false, watching does nothing
 * and the status stays NotDetermined.
 */
#include "kit/net/NetworkBackend.h"

#include "kit/core/Plugin.h"
#include "kit/net/NetworkModules.h"

#include <QObject>

namespace kit {

namespace {

// A request without its module: it fails from the owner's event loop, as a refused connection
// would, with missingError().
class UnsentExchange final : public HttpExchange {
public:
    UnsentExchange(QObject* owner, const HttpRequest& request, Notices notices)
        : address(request.url)
    {
        // Queued so that finished() runs only after the caller holds the returned exchange. The
        // weak token makes the call do nothing once the exchange is destroyed, which keeps the
        // promise that destroying it stops the notices.
        QMetaObject::invokeMethod(
            owner,
            [alive = std::weak_ptr<void>(token), finished = std::move(notices.finished)] {
                if (alive.lock() && finished)
                    finished();
            },
            Qt::QueuedConnection);
    }

    std::optional<int> statusCode() const override { return std::nullopt; }
    bool isRunning() const override { return false; }
    QByteArray readAll() override { return {}; }
    QUrl url() const override { return address; }
    HttpHeaders headers() const override { return {}; }
    QString errorString() const override { return NetworkBackend::missingError(); }
    bool transportFailed() const override { return true; }

private:
    const QUrl address;
    // Observed only through the weak_ptr in the queued call. It dies with the exchange.
    const std::shared_ptr<void> token = std::make_shared<int>(0);
};

// Requests go through the `curl` module, the network status through `qtnetwork`: each is loaded
// when first needed, so a status check does not load libcurl and a request does not load Qt Network.
class ModuleBackend final : public NetworkBackend {
public:
    std::unique_ptr<HttpExchange> start(QObject* owner, const HttpRequest& request,
                                        std::chrono::milliseconds transferTimeout, HttpExchange::Notices notices) override
    {
        if (const std::shared_ptr<HttpTransport> transport = requests.get())
            return transport->start(owner, request, transferTimeout, std::move(notices));
        return std::make_unique<UnsentExchange>(owner, request, std::move(notices));
    }

    bool loadInformation(bool tryDefault, const QStringList& fallbacks) override
    {
        const std::shared_ptr<NetworkInformationSource> source = information.get();
        return source && source->loadInformation(tryDefault, fallbacks);
    }

    void watchInformation(QObject* context, std::function<void()> changed) override
    {
        if (const std::shared_ptr<NetworkInformationSource> source = information.get())
            source->watchInformation(context, std::move(changed));
    }

    Reachability::Status informationStatus() const override
    {
        const std::shared_ptr<NetworkInformationSource> source = information.get();
        return source ? source->informationStatus() : Reachability::NotDetermined;
    }

private:
    // Mutable because the const informationStatus() has to call get() as well.
    mutable PluginInstance<HttpTransport> requests{QStringLiteral("curl")};
    mutable PluginInstance<NetworkInformationSource> information{QStringLiteral("qtnetwork")};
};

} // namespace

std::shared_ptr<NetworkBackend> NetworkBackend::shared()
{
    // Made once, on the first call from any thread, and kept until the process exits.
    static const std::shared_ptr<NetworkBackend> backend = std::make_shared<ModuleBackend>();
    return backend;
}

} // namespace kit
