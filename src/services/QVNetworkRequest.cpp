/*
 * Sends JSON POST requests through the shared HTTP client. postRequest turns a string map into a
 * JSON object and passes it to postJsonRequest. Each reply goes to requestCompletion, which
 * reports success only for status 200.
 */
#include "QVNetworkRequest.h"

#include "kit/net/HttpClient.h"

#include <QJsonDocument>

namespace {
constexpr int kStatusOK = 200;
} // namespace

void QVNetworkRequest::postRequest(const QString& url, const std::optional<QMap<QString, QString>>& parameters,
                                   RequestCompletion completion)
{
    // No parameters sends no body at all, while an empty map sends "{}".
    std::optional<QJsonObject> json;
    if (parameters) {
        json.emplace();
        // Each value becomes a JSON string, and keys come out in QMap's sorted order.
        for (auto it = parameters->cbegin(); it != parameters->cend(); ++it)
            json->insert(it.key(), it.value());
    }
    postJsonRequest(url, json, std::move(completion));
}

void QVNetworkRequest::postJsonRequest(const QString& url, const std::optional<QJsonObject>& parameters,
                                       RequestCompletion completion)
{
    kit::HttpRequest request;
    // StrictMode rejects malformed URL text instead of correcting it.
    request.url = QUrl(url, QUrl::StrictMode);
    request.method = "POST";
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    // The reply body is capped at kMaxReplyBytes.
    request.maxReplyBytes = kMaxReplyBytes;
    if (parameters)
        request.body = QJsonDocument(*parameters).toJson(QJsonDocument::Compact);
    kit::HttpClient::shared().send(std::move(request), [completion = std::move(completion)](const kit::HttpReply& reply) {
        requestCompletion(reply, completion);
    });
}

void QVNetworkRequest::requestCompletion(const kit::HttpReply& reply, const RequestCompletion& completion)
{
    // Success needs a response with exactly status 200, so 201 or 204 count as failure. The
    // completion still receives the request, the response and the data.
    const bool success = reply.response && reply.response->statusCode == kStatusOK;
    // An empty completion is skipped.
    if (completion)
        completion(reply.request, reply.response, reply.data, success);
}
