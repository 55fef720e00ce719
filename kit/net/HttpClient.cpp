#include "kit/net/HttpClient.h"

#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

namespace kit {

namespace {

bool isSendable(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

// Errors of the connection itself, as opposed to an HTTP status that Qt maps to an error.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

HttpReply replyFrom(QNetworkReply* reply, const HttpRequest& request)
{
    HttpReply out;
    out.request = request;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError)
        out.errorString = reply->errorString();
    // A body cut short is not a reply: nothing of it is handed on.
    if (!status.isValid() || isTransportFailure(reply->error()))
        return out;
    HttpResponse response;
    response.statusCode = status.toInt();
    response.url = reply->url();
    for (const auto& pair : reply->rawHeaderPairs())
        response.headers.append({pair.first, pair.second});
    out.response = std::move(response);
    out.data = reply->readAll();
    return out;
}

} // namespace

HttpClient& HttpClient::shared()
{
    static HttpClient client;
    return client;
}

QNetworkAccessManager* HttpClient::manager()
{
    if (!networkManager)
        networkManager = new QNetworkAccessManager(QCoreApplication::instance());
    return networkManager;
}

void HttpClient::send(HttpRequest request, Completion completion)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcKit) << "HTTP request without an application object; dropped";
        return;
    }
    // Always through the event loop: the completion never runs inside the caller's call.
    Dispatch::mainAsync([this, request = std::move(request), completion = std::move(completion)]() mutable {
        sendOnGuiThread(request, std::move(completion));
    });
}

void HttpClient::sendOnGuiThread(const HttpRequest& request, Completion completion)
{
    if (!isSendable(request.url)) {
        qCDebug(lcKit) << "HTTP request to an address that is not a valid URL";
        HttpReply reply;
        reply.errorString = QStringLiteral("unsupported URL");
        completion(reply);
        return;
    }
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setTransferTimeout(int(transferTimeout.count()));
    // A body-less POST still says "Content-Length: 0"; servers may refuse one without it.
    const QByteArray body = request.body.value_or(QByteArray());
    QNetworkReply* reply = request.method == "POST" ? manager()->post(networkRequest, body)
                                                    : manager()->sendCustomRequest(networkRequest, request.method, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, request, completion = std::move(completion)] {
        reply->deleteLater();
        completion(replyFrom(reply, request));
    });
}

} // namespace kit
