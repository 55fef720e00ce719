#pragma once
#include "kit/net/HttpRequest.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// What is known of the exchange as a header line arrives (libcurl's view of it).
struct ReplyContext {
    long replyCode = 0;  // the last reply's code as filed for the reply (a CONNECT reply's is not)
    long tunnelCode = 0; // a proxy's answer to CONNECT, 0 without one
    QUrl url;            // the URL being fetched, after any redirect followed
    long port = 0;       // the connection's far end
    QString ip;
};

// The header lines of one transfer, reply by reply: interim (1xx) replies, redirects that are
// followed, a proxy's answer to CONNECT, then the final reply, whose headers are kept. Each
// reply's headers are checked as that reply's: a trailer (after any reply's blank line) is no
// header at all, and an interim reply or a proxy's tunnel says nothing of the body.
class ReplyHeaders final {
public:
    enum class Fault { None, TooLarge, BadLength, TwoLengths, OverBound, InsecureRedirect };

    // All header lines of a reply, redirects and interim replies included; far beyond any real one.
    static constexpr qint64 kMaxBytes = 256 * 1024;

    ReplyHeaders(bool headOnly, std::optional<qint64> maxBodyBytes) : headOnly(headOnly), maxBodyBytes(maxBodyBytes) {}

    // One line as it arrived, its line end included; a fault ends the transfer.
    [[nodiscard]] Fault take(const QByteArray& raw, const ReplyContext& context);
    // The transfer ended at a reply it did not follow (a redirect past the limit): that reply's
    // headers are the final ones, when they were whole. False when they were not.
    bool adoptLast(long code);

    // The final reply, once its headers are whole.
    [[nodiscard]] std::optional<int> status() const { return finalStatus; }
    [[nodiscard]] const QByteArray& reason() const { return finalReason; }
    [[nodiscard]] const kit::HttpHeaders& headers() const { return finalHeaders; }
    // The final reply is a proxy's refusal (of CONNECT, or of a plain http request sent to it).
    [[nodiscard]] bool proxyRefused() const { return refusedByProxy; }
    // The reply being read reached its blank line.
    [[nodiscard]] bool blockWhole() const { return blockEnded; }

    // A plain decimal number of bytes that fits; anything else is no length.
    [[nodiscard]] static std::optional<qint64> byteCount(const QByteArray& text);
    // A reason phrase fit for a message or a log: UTF-8 when it is, else Latin-1; each control
    // character or line separator a space; cut to a length no real one reaches.
    [[nodiscard]] static QString readableReason(const QByteArray& reason);
    // The reply being read is a proxy's answer to CONNECT.
    [[nodiscard]] static bool tunnelReply(int blockCode, const ReplyContext& context);
    // A plain http request went to a proxy: the connection is not to the URL's host and port.
    [[nodiscard]] static bool sentToProxy(const ReplyContext& context);

private:
    Fault check(const QByteArray& name, const QByteArray& value, const ReplyContext& context);
    void ended(const ReplyContext& context);

    const bool headOnly;
    const std::optional<qint64> maxBodyBytes;
    qint64 bytes = 0;
    // The reply being read.
    int blockCode = 0;
    QByteArray blockReason;
    kit::HttpHeaders blockHeaders;
    bool blockEnded = false;
    bool redirecting = false; // a redirect that is followed
    // The final reply.
    std::optional<int> finalStatus;
    QByteArray finalReason;
    kit::HttpHeaders finalHeaders;
    bool refusedByProxy = false;
};
