#pragma once
#include "kit/net/HttpReply.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// The completion of both request functions, on the main thread, exactly once: the request sent
// (none when the address was not a valid URL), the response (none on a transport failure), the
// body (none when no reply arrived whole) and success, true only for status 200.
using RequestCompletion = std::function<void(const std::optional<kit::HttpRequest>& request,
                                             const std::optional<kit::HttpResponse>& response,
                                             const std::optional<QByteArray>& data, bool success)>;

// POSTs with "Accept" and "Content-Type" "application/json" and a compact JSON body (none
// without parameters). No time-out of their own beyond the client's, no retry, nothing logged.
class QVNetworkRequest final {
public:
    // Every reply here is a small JSON object (a token, a whole chat answer, a user record): a
    // larger body is no reply of these services and fails like a broken connection, as soon as
    // it is known to be larger.
    static constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;

    static void postRequest(const QString& url, const std::optional<QMap<QString, QString>>& parameters,
                            RequestCompletion completion);
    static void postJsonRequest(const QString& url, const std::optional<QJsonObject>& parameters,
                                RequestCompletion completion);
    static void requestCompletion(const kit::HttpReply& reply, const RequestCompletion& completion);
};
