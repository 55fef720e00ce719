#pragma once
#include "kit/net/HttpRequest.h"

namespace kit {

// The status line and headers of a reply that arrived whole.
struct HttpResponse final {
    int statusCode = 0;
    QUrl url;
    HttpHeaders headers;

    [[nodiscard]] QByteArray value(const QByteArray& name) const { return headerValue(headers, name); }
};

} // namespace kit
