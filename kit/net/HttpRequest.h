#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <chrono>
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

// A control character (C0, DEL, C1) or the line or paragraph separator: some parser or other
// ends a line at each of them.
[[nodiscard]] constexpr bool isControlOrSeparator(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Header bytes as text: UTF-8 when they are, else Latin-1 (as a server that does not read UTF-8
// takes them).
[[nodiscard]] inline QString headerText(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString read = decoder(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : read;
}

// A header whose name or value holds CR or LF would end its line early and start another header
// (or the body); so would any other control character for some servers (one reading the bytes as
// Latin-1 breaks lines at 0x85). Such a request is never sent.
[[nodiscard]] inline bool holdsControlCharacter(const HttpHeaders& headers)
{
    const auto breaks = [](const QByteArray& bytes) {
        const QString read = headerText(bytes);
        return std::any_of(read.cbegin(), read.cend(), [](QChar c) { return isControlOrSeparator(c.unicode()); });
    };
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
    // The whole reply must have arrived within this, however it trickles in; none: no bound but
    // the idle time-out (an event stream).
    std::optional<std::chrono::milliseconds> deadline;

    [[nodiscard]] QByteArray value(const QByteArray& name) const { return headerValue(headers, name); }
};

} // namespace kit
