#pragma once
#include "kit/net/HttpRequest.h"
#include "kit/net/Reachability.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace kit {

// One HTTP request in flight on the thread that started it; its notices run on that thread.
// Destroying it (even from one of its own notices) aborts the request and stops the notices.
class HttpExchange {
public:
    struct Notices {
        std::function<void()> headersArrived; // the status and headers are known (may repeat)
        std::function<void()> bytesArrived;
        std::function<void()> finished;       // once
    };

    virtual ~HttpExchange() = default;
    [[nodiscard]] virtual std::optional<int> statusCode() const = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
    [[nodiscard]] virtual QByteArray readAll() = 0;
    [[nodiscard]] virtual QUrl url() const = 0;
    [[nodiscard]] virtual HttpHeaders headers() const = 0;
    // Empty unless the request ended in an error (an HTTP error status included).
    [[nodiscard]] virtual QString errorString() const = 0;
    // The connection itself failed or was cut (a body over the request's maxReplyBytes included),
    // as opposed to an HTTP status reported as an error.
    [[nodiscard]] virtual bool transportFailed() const = 0;
};

// Requests (libcurl) and the network status (Qt Network) live in two modules, each loaded when
// first needed, so a launch loads neither (nor the TLS, Kerberos and proxy libraries they bring)
// before its first frame, and a status check does not load libcurl.
class NetworkBackend {
public:
    virtual ~NetworkBackend() = default;

    // The backend; a missing module (logged once) fails each request with missingError() and
    // leaves no network information.
    [[nodiscard]] static std::shared_ptr<NetworkBackend> shared();
    // What a request or stream fails with when it is.
    [[nodiscard]] static QString missingError() { return QStringLiteral("no network module"); }

    // Starts `request` on the calling thread, driven by that thread's event loop through a
    // transfer driver that is a child of `owner` (made the first time), which lives on that
    // thread. A body-less POST still says "Content-Length: 0". The request fails after
    // `transferTimeout` without any data moving, and as soon as its reply body is known to go
    // beyond the request's maxReplyBytes.
    [[nodiscard]] virtual std::unique_ptr<HttpExchange> start(QObject* owner, const HttpRequest& request,
                                                             std::chrono::milliseconds transferTimeout,
                                                             HttpExchange::Notices notices) = 0;

    // The system's network information: loads the default backend when `tryDefault`, else (or
    // failing that) the first of `fallbacks` that loads; false when none does.
    [[nodiscard]] virtual bool loadInformation(bool tryDefault, const QStringList& fallbacks) = 0;
    // Calls `changed` on `context`'s thread whenever reachability or the transport changes.
    virtual void watchInformation(QObject* context, std::function<void()> changed) = 0;
    [[nodiscard]] virtual Reachability::Status informationStatus() const = 0;
};

} // namespace kit
