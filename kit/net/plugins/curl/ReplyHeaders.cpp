#include "ReplyHeaders.h"

#include <algorithm>
#include <limits>

namespace {

// A reason phrase as it reaches a text: far beyond any real one.
constexpr qsizetype kMaxReasonLength = 200;

// A header line split at its colon, both parts trimmed.
std::pair<QByteArray, QByteArray> splitHeader(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return {line.trimmed(), {}};
    return {line.left(colon).trimmed(), line.mid(colon + 1).trimmed()};
}

bool sameName(const QByteArray& a, const char* b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A status line's code and reason ("HTTP/1.1 407 Proxy Authentication Required").
std::pair<int, QByteArray> splitStatusLine(const QByteArray& line)
{
    const qsizetype first = line.indexOf(' ');
    if (first < 0)
        return {0, {}};
    const qsizetype second = line.indexOf(' ', first + 1);
    const int code = line.mid(first + 1, second < 0 ? -1 : second - first - 1).toInt();
    return {code, second < 0 ? QByteArray() : line.mid(second + 1)};
}

bool interim(int code) { return code >= 100 && code < 200; }
bool redirect(int code) { return code >= 300 && code < 400; }

} // namespace

std::optional<qint64> ReplyHeaders::byteCount(const QByteArray& text)
{
    // curl would quietly read "12abc" as 12, and a length past its range as none.
    if (text.isEmpty())
        return std::nullopt;
    qint64 count = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || count > (std::numeric_limits<qint64>::max() - (c - '0')) / 10)
            return std::nullopt;
        count = count * 10 + (c - '0');
    }
    return count;
}

QString ReplyHeaders::readableReason(const QByteArray& reason)
{
    QString text = kit::headerText(reason);
    for (QChar& c : text) {
        if (kit::isControlOrSeparator(c.unicode()))
            c = QLatin1Char(' ');
    }
    text = text.trimmed();
    if (text.size() <= kMaxReasonLength)
        return text;
    qsizetype keep = kMaxReasonLength - 1;
    if (text.at(keep - 1).isHighSurrogate())
        --keep; // never half a character
    return text.left(keep) + QChar(0x2026);
}

bool ReplyHeaders::tunnelReply(int blockCode, const ReplyContext& context)
{
    // Known from its first line after the status line on: curl files a CONNECT reply's code as
    // the tunnel's, never as the reply's.
    return context.tunnelCode == blockCode && context.replyCode != blockCode;
}

bool ReplyHeaders::sentToProxy(const ReplyContext& context)
{
    // Over https a proxy is a tunnel, and what comes through it is the server's.
    if (context.url.scheme() != QLatin1String("http"))
        return false;
    if (context.port != context.url.port(80))
        return true;
    // A host named by its address is compared too; a name cannot be without another lookup.
    const QString host = context.url.host();
    const bool address = host.contains(QLatin1Char(':'))
        || std::all_of(host.cbegin(), host.cend(), [](QChar c) { return c.isDigit() || c == QLatin1Char('.'); });
    return address && !context.ip.isEmpty() && host != context.ip;
}

ReplyHeaders::Fault ReplyHeaders::take(const QByteArray& raw, const ReplyContext& context)
{
    bytes += raw.size();
    if (bytes > kMaxBytes)
        return Fault::TooLarge;
    if (finalStatus)
        return Fault::None; // the final reply's trailer
    if (raw.startsWith("HTTP/")) {
        // A new reply (after an interim one, a redirect or a proxy's tunnel): its own headers start.
        blockHeaders.clear();
        std::tie(blockCode, blockReason) = splitStatusLine(raw.trimmed());
        redirecting = false;
        blockEnded = false;
        return Fault::None;
    }
    // After a reply's blank line, what comes before the next status line is that reply's chunked
    // body's trailer (RFC 9112, 7.1.2): nothing this client reads, and never a header.
    if (blockEnded)
        return Fault::None;
    const QByteArray line = raw.trimmed();
    if (line.isEmpty()) {
        blockEnded = true;
        ended(context);
        return Fault::None;
    }
    if ((raw.startsWith(' ') || raw.startsWith('\t')) && !blockHeaders.isEmpty()) {
        blockHeaders.last().second += ' ' + line; // a folded line continues the last header
        return Fault::None;
    }
    const auto [name, value] = splitHeader(line);
    // A proxy's answer to CONNECT tells nothing of the reply: a 2xx has no body (RFC 9110, 9.3.6)
    // and another is refused with its body unread. Nor does an interim reply.
    if (!interim(blockCode) && !tunnelReply(blockCode, context)) {
        if (const Fault fault = check(name, value, context); fault != Fault::None)
            return fault;
    }
    // As Qt had them: repeated headers joined in one.
    for (auto& [known, joined] : blockHeaders) {
        if (known.compare(name, Qt::CaseInsensitive) == 0) {
            if (!sameName(name, "Content-Length")) // the same length again: a different one failed
                joined += (sameName(name, "Set-Cookie") ? "\n" : ", ") + value;
            return Fault::None;
        }
    }
    blockHeaders.append({name, value});
    return Fault::None;
}

ReplyHeaders::Fault ReplyHeaders::check(const QByteArray& name, const QByteArray& value, const ReplyContext& context)
{
    if (sameName(name, "Content-Length") && !headOnly) { // a reply to HEAD has no body to size
        const std::optional<qint64> declared = byteCount(value);
        if (!declared)
            return Fault::BadLength;
        const QByteArray earlier = kit::headerValue(blockHeaders, name);
        if (!earlier.isNull() && earlier != value)
            return Fault::TwoLengths;
        // A redirect's body is not the reply's.
        if (earlier.isNull() && maxBodyBytes && *declared > *maxBodyBytes && !redirect(blockCode))
            return Fault::OverBound;
    } else if (sameName(name, "Location") && redirect(blockCode) && !value.isEmpty()) {
        const QUrl to = context.url.resolved(QUrl(QString::fromUtf8(value)));
        if (context.url.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))
            return Fault::InsecureRedirect;
        redirecting = true;
    }
    return Fault::None;
}

void ReplyHeaders::ended(const ReplyContext& context)
{
    if (finalStatus)
        return;
    if (tunnelReply(blockCode, context)) {
        if (blockCode >= 200 && blockCode < 300)
            return; // the tunnel is open: the service's reply follows
        refusedByProxy = true;
    } else if (interim(blockCode) || redirecting) {
        return;
    } else if (blockCode == 407 && sentToProxy(context)) {
        refusedByProxy = true; // a proxy's own answer to a plain http request; a server's is its reply
    }
    finalStatus = blockCode;
    finalReason = blockReason;
    finalHeaders = blockHeaders;
}

bool ReplyHeaders::adoptLast(long code)
{
    if (!blockEnded)
        return false; // closed before the blank line: not a reply, whatever curl took its status line for
    if (!finalStatus && code > 0) {
        finalStatus = int(code);
        finalReason = blockReason;
        finalHeaders = blockHeaders;
    }
    return true;
}
