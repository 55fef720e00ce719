#pragma once
#include "kit/net/HttpRequest.h"
#include "kit/net/HttpResponse.h"

#include <QString>

namespace kit {

// The outcome of one request. The request is absent when the address could not be sent at all;
// the response and data are absent when no complete reply arrived (transport failure, time-out,
// a connection dropped mid-body, a body over the request's bound, cancellation).
struct HttpReply final {
    std::optional<HttpRequest> request;
    std::optional<HttpResponse> response;
    std::optional<QByteArray> data;
    QString errorString;
};

} // namespace kit
