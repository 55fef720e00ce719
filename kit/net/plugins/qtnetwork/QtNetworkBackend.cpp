// Qt Network behind kit's network backend: requests through QNetworkAccessManager, the network
// status through QNetworkInformation.
#include "kit/core/Plugin.h"
#include "kit/net/NetworkBackend.h"
#include "kit/net/plugins/qtnetwork/StuckConnection.h"

#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <array>
#include <limits>
#include <optional>

namespace {

using kit::HttpExchange;
using kit::Reachability;

constexpr qint64 kReadAheadBytes = 1024 * 1024;

// A declared body length: absent, a plain decimal number that fits, or anything else (a value
// Qt's own parser would quietly take for no length, and then read until the server stops).
struct DeclaredLength {
    bool present = false;
    std::optional<qint64> bytes;
};

DeclaredLength declaredLength(const QNetworkReply& reply)
{
    static const QByteArray name = QByteArrayLiteral("Content-Length");
    if (!reply.hasRawHeader(name))
        return {};
    const QByteArray text = reply.rawHeader(name).trimmed();
    qint64 bytes = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || bytes > (std::numeric_limits<qint64>::max() - (c - '0')) / 10)
            return {true, std::nullopt};
        bytes = bytes * 10 + (c - '0');
    }
    return {true, text.isEmpty() ? std::nullopt : std::optional<qint64>(bytes)};
}

// Errors of the connection itself, as opposed to an HTTP status that Qt maps to an error.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

class QtExchange final : public HttpExchange {
public:
    QtExchange(QNetworkReply* reply, Notices notices, std::optional<qint64> maxBodyBytes)
        : reply(reply), notices(std::move(notices)), maxBodyBytes(maxBodyBytes)
    {
        connections = {
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
                if (takeWithinBound())
                    tell(&Notices::headersArrived);
            }),
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] {
                if (takeWithinBound())
                    tell(&Notices::bytesArrived);
            }),
            QObject::connect(reply, &QNetworkReply::finished, reply, [this] {
                (void)fits();
                tell(&Notices::finished);
            }),
        };
        watchHeaders();
    }

    ~QtExchange() override
    {
        if (!reply)
            return; // its manager has gone, and the reply with it
        // Only these: the reply's own connections carry the abort to Qt's HTTP thread, which
        // then closes the connection.
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
        delete headerWatch;
        // Ended (by its owner or its time-out) while its headers were still coming: Qt's thread
        // may be unable to take the abort.
        const bool endedInHeaders = !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
            && (reply->isRunning() || reply->error() == QNetworkReply::OperationCanceledError);
        if (reply->isRunning())
            reply->abort();
        if (endedInHeaders && stuck)
            stuck->endLater();
        reply->deleteLater();
    }

    std::optional<int> statusCode() const override
    {
        // A reply whose length cannot be read is no reply at all.
        const QVariant status = reply && !badLength ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
        return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
    }
    bool isRunning() const override { return reply && reply->isRunning(); }
    QByteArray readAll() override
    {
        QByteArray out = std::exchange(taken, {});
        if (reply)
            out += reply->readAll();
        return out;
    }
    QUrl url() const override { return reply ? reply->url() : QUrl(); }
    kit::HttpHeaders headers() const override
    {
        kit::HttpHeaders out;
        if (reply) {
            for (const auto& pair : reply->rawHeaderPairs())
                out.append({pair.first, pair.second});
        }
        return out;
    }
    QString errorString() const override
    {
        if (*headersFlooded)
            return QStringLiteral("the reply's headers do not end");
        if (badLength)
            return QStringLiteral("the reply declares a body length that is not a number of bytes");
        if (overBound)
            return QStringLiteral("the reply body is larger than %1 bytes").arg(*maxBodyBytes);
        if (!reply)
            return QStringLiteral("the request was dropped");
        return reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    }
    bool transportFailed() const override { return *headersFlooded || badLength || overBound || !reply || isTransportFailure(reply->error()); }

private:
    // Over plain HTTP, a reply whose headers keep coming faster than Qt reads them is failed
    // within a look or two, its connection ended: its header grows no further.
    void watchHeaders()
    {
        const QUrl url = reply->url();
        if (url.scheme() != QLatin1String("http"))
            return;
        stuck.emplace(url.host(), url.port(80));
        headerWatch = new QTimer(reply);
        headerWatch->setInterval(StuckConnection::kWatchInterval);
        QObject::connect(headerWatch, &QTimer::timeout, reply,
                         [watch = headerWatch.data(), reply = reply, stuck = *stuck, flooded = headersFlooded] {
                             if (!reply || !reply->isRunning()
                                 || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                                 watch->stop();
                                 return;
                             }
                             const bool ended = stuck.endFound([&reply, &flooded] {
                                 *flooded = true;
                                 reply->abort();
                             });
                             if (!ended)
                                 stuck.lookLater();
                         });
        headerWatch->start();
    }

    // With a bound, what has arrived is taken at once (Qt would keep it all), unless the body is
    // declared or found to go beyond it; then nothing is kept. A declared length that is not a
    // number fails whatever the bound. False once refused.
    bool fits()
    {
        if (overBound || badLength) {
            discardArrived();
            return false;
        }
        if (!reply)
            return true;
        const DeclaredLength declared = declaredLength(*reply);
        if (declared.present && !declared.bytes) {
            badLength = true;
            taken = QByteArray();
            discardArrived();
            return false;
        }
        if (!maxBodyBytes)
            return true;
        if (declared.bytes.value_or(0) > *maxBodyBytes || taken.size() + reply->bytesAvailable() > *maxBodyBytes) {
            overBound = true;
            taken = QByteArray();
            discardArrived();
            return false;
        }
        if (reply->isOpen())
            taken += reply->readAll();
        return true;
    }

    // What Qt's network thread already handed over keeps arriving until the abort lands; it is
    // dropped as it comes, so Qt's buffer does not grow meanwhile.
    void discardArrived()
    {
        if (reply && reply->isOpen())
            reply->skip(reply->bytesAvailable());
    }

    // Over the bound, the reply is aborted from the event loop: inside Qt's own notice the
    // abort would not reach Qt's HTTP thread before it read on.
    bool takeWithinBound()
    {
        if (fits())
            return true;
        if (reply && reply->isRunning())
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        return false;
    }

    // The notice is copied first: it may destroy this exchange, and itself with it.
    void tell(std::function<void()> Notices::*which) const
    {
        const std::function<void()> notice = notices.*which;
        if (notice)
            notice();
    }

    QPointer<QNetworkReply> reply;
    Notices notices;
    std::array<QMetaObject::Connection, 3> connections;
    const std::optional<qint64> maxBodyBytes;
    QByteArray taken;       // the body so far, when bounded
    bool overBound = false;
    bool badLength = false;
    std::optional<StuckConnection> stuck; // plain HTTP only
    QPointer<QTimer> headerWatch;
    // Set on the exchange's thread by the header watch, which may outlive the exchange.
    const std::shared_ptr<bool> headersFlooded = std::make_shared<bool>(false);
};

class QtNetworkBackend final : public kit::NetworkBackend {
public:
    std::unique_ptr<HttpExchange> start(QObject* owner, const kit::HttpRequest& request,
                                        std::chrono::milliseconds transferTimeout, HttpExchange::Notices notices) override
    {
        auto* manager = owner->findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly);
        if (!manager)
            manager = new QNetworkAccessManager(owner);
        QNetworkRequest networkRequest(request.url);
        for (const auto& [name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        networkRequest.setTransferTimeout(int(transferTimeout.count()));
        QNetworkReply* reply = nullptr;
        if (request.method == "GET" && !request.body)
            reply = manager->get(networkRequest);
        else if (request.method == "POST")
            reply = manager->post(networkRequest, request.body.value_or(QByteArray()));
        else
            reply = manager->sendCustomRequest(networkRequest, request.method, request.body.value_or(QByteArray()));
        // How far Qt may read ahead of the reader (where Qt honours it): without it, a sender
        // faster than the reader fills Qt's own buffers before any bound of ours is checked.
        reply->setReadBufferSize(kReadAheadBytes);
        // A request with a body starts from the event loop, and Qt tells its network thread only
        // of a size set after that start: set it again once the start has run.
        QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(kReadAheadBytes); }, Qt::QueuedConnection);
        return std::make_unique<QtExchange>(reply, std::move(notices), request.maxReplyBytes);
    }

    bool loadInformation(bool tryDefault, const QStringList& fallbacks) override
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

    void watchInformation(QObject* context, std::function<void()> changed) override
    {
        QNetworkInformation* info = QNetworkInformation::instance();
        if (!info)
            return;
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
    return static_cast<kit::NetworkBackend*>(new QtNetworkBackend);
}
