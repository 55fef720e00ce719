#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <optional>

namespace kit {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The first header of that name (case-insensitive), empty when absent.
[[nodiscard]] inline QByteArray headerValue(const HttpHeaders& headers, const QByteArray& name)
{
    for (const auto& [key, val] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return val;
    }
    return {};
}

// A header whose name or value holds CR or LF would end its line early and start another header
// (or the body): such a request is never sent.
[[nodiscard]] inline bool holdsLineBreak(const HttpHeaders& headers)
{
    const auto breaks = [](const QByteArray& text) { return text.contains('\r') || text.contains('\n'); };
    for (const auto& [key, val] : headers) {
        if (breaks(key) || breaks(val))
            return true;
    }
    return false;
}

// What is sent: an address, a method, headers in order and an optional body; and how much of a
// reply's body is taken.
struct HttpRequest final {
    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers;
    std::optional<QByteArray> body;
    // A reply whose body (as delivered, after any decompression) would go beyond this many bytes
    // fails as soon as that is known, and the connection is dropped. None: the client's default;
    // an event source reads without one (its parser bounds what it keeps).
    std::optional<qint64> maxReplyBytes;

    [[nodiscard]] QByteArray value(const QByteArray& name) const { return headerValue(headers, name); }
};

} // namespace kit
