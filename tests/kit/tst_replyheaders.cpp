/*
 * Tests ReplyHeaders, which takes a transfer's head one line at a time together with a
 * ReplyContext for the connection, and returns a Fault for the line it rejects. linesOf splits a
 * head the way a transfer delivers it, and direct builds a context for a connection straight to
 * the URL's host and port. replies feeds each row's lines, fills in replyCode the way curl would,
 * stops at the first fault, and then checks the final status, proxyRefused and the final
 * Content-Length. joined covers folded and repeated headers, and byteCounts covers parsing a
 * length on its own.
 */
#include "ReplyHeaders.h"

#include <QtTest>

// QTest data columns can only hold types known to the meta-type system, so both are declared here.
Q_DECLARE_METATYPE(ReplyHeaders::Fault)
Q_DECLARE_METATYPE(ReplyContext)

namespace {

using Fault = ReplyHeaders::Fault;

// A head as it arrives, one line (its line end included) at a time.
QList<QByteArray> linesOf(const QByteArray& head)
{
    // Each piece ends just after its CRLF, and a tail without one is kept as it is: "A\r\nB" gives
    // "A\r\n" and "B". An empty head gives no lines.
    QList<QByteArray> lines;
    for (qsizetype from = 0; from < head.size();) {
        const qsizetype end = head.indexOf("\r\n", from);
        const qsizetype next = end < 0 ? head.size() : end + 2;
        lines.append(head.mid(from, next - from));
        from = next;
    }
    return lines;
}

// The context's port comes from the URL, or 80 when the URL has none; the default URL gives 8080.
// Host and port then match the URL, which marks the connection as direct rather than through a
// proxy.
ReplyContext direct(const char* url = "http://127.0.0.1:8080/chat")
{
    ReplyContext context;
    context.url = QUrl(QString::fromLatin1(url));
    context.port = context.url.port(80);
    context.ip = QStringLiteral("127.0.0.1");
    return context;
}

} // namespace

// The rules for a transfer's header lines, reply by reply, without a connection: each reply's
// headers are checked as its own, trailers and interim replies are no final headers, and a
// proxy's answers are told from a server's.
class ReplyHeadersTest final : public QObject {
    Q_OBJECT
private slots:
    void replies_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<ReplyContext>("context");
        QTest::addColumn<bool>("headOnly");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("status"); // -1: no final reply (yet)
        QTest::addColumn<bool>("proxyRefused");
        QTest::addColumn<QByteArray>("contentLength"); // of the final reply
        const QByteArray ok("HTTP/1.1 200 OK\r\n");
        const ReplyContext here = direct();
        // The bound for every row is 1000 bytes, set where each test builds its ReplyHeaders.
        QTest::newRow("a length") << ok + "Content-Length: 5\r\n\r\n" << here << false << Fault::None << 200 << false << QByteArray("5");
        QTest::newRow("a length that is no number") << ok + "Content-Length: 12abc\r\n\r\n" << here << false << Fault::BadLength << -1
                                                    << false << QByteArray();
        QTest::newRow("two lengths") << ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n" << here << false << Fault::TwoLengths
                                     << -1 << false << QByteArray();
        // Two equal lengths whose names differ only in case are accepted as one.
        QTest::newRow("the same length twice") << ok + "Content-Length: 5\r\ncontent-length: 5\r\n\r\n" << here << false << Fault::None
                                               << 200 << false << QByteArray("5");
        // A length of 1001 is over the 1000-byte bound, so the reply is refused.
        QTest::newRow("a length past the bound") << ok + "Content-Length: 1001\r\n\r\n" << here << false << Fault::OverBound << -1
                                                 << false << QByteArray();
        // For a HEAD request the length is never parsed and is kept as the text received.
        QTest::newRow("HEAD: a length not read") << ok + "Content-Length: abc\r\n\r\n" << here << true << Fault::None << 200 << false
                                                 << QByteArray("abc");
        // Each reply's headers are its own.
        QTest::newRow("a redirect's length past the bound")
            << "HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 99999\r\n\r\n" + ok + "Content-Length: 2\r\n\r\n" << here
            << false << Fault::None << 200 << false << QByteArray("2");
        // After the chunked 302's blank line, the "Content-Length: abc" line before the next
        // status line is a trailer, so its value is not checked.
        QTest::newRow("a followed redirect's trailer")
            << "HTTP/1.1 302 Found\r\nLocation: /b\r\nTransfer-Encoding: chunked\r\n\r\nContent-Length: abc\r\n\r\n" + ok
                   + "Content-Length: 2\r\n\r\n"
            << here << false << Fault::None << 200 << false << QByteArray("2");
        // Trailer lines are neither checked nor merged into the final headers, so even two
        // conflicting lengths leave the final reply's Content-Length empty.
        QTest::newRow("the final reply's trailer") << ok + "Transfer-Encoding: chunked\r\n\r\nContent-Length: abc\r\nContent-Length: 7\r\n\r\n"
                                                   << here << false << Fault::None << 200 << false << QByteArray();
        // An interim 103 reply's length is ignored whether it is huge or not a number at all.
        for (const char* length : {"999999999", "abc"}) {
            QTest::addRow("an interim reply's length of %s", length)
                << "HTTP/1.1 103 Early Hints\r\nContent-Length: " + QByteArray(length) + "\r\n\r\n" + ok + "Content-Length: 2\r\n\r\n"
                << here << false << Fault::None << 200 << false << QByteArray("2");
        }
        // An interim reply with nothing after it leaves no final status, so the check sees -1.
        QTest::newRow("an interim reply alone") << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << here << false << Fault::None << -1
                                                << false << QByteArray();
        // A redirect from an https URL to an http Location is refused.
        QTest::newRow("a redirect from https to http") << QByteArray("HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1/\r\n\r\n")
                                                       << direct("https://127.0.0.1:8443/chat") << false << Fault::InsecureRedirect
                                                       << -1 << false << QByteArray();
        // A proxy's answer to CONNECT (curl files its code as the tunnel's, not the reply's).
        ReplyContext tunnelRefused = direct("https://127.0.0.1:8443/chat");
        // A nonzero tunnelCode marks the head as a CONNECT reply, so the loop in replies never
        // sets replyCode from it.
        tunnelRefused.tunnelCode = 407;
        // The tunnel's 407 becomes the status and counts as a proxy refusal; its length is neither
        // parsed nor bounded.
        QTest::newRow("a proxy refusing its tunnel, a length that is no number")
            << QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: abc\r\n\r\n") << tunnelRefused << false
            << Fault::None << 407 << true << QByteArray("abc");
        ReplyContext tunnelOpen = tunnelRefused;
        // The established tunnel's headers are not the final reply's: there is no status and no
        // fault for the 99999999999 length.
        tunnelOpen.tunnelCode = 200;
        QTest::newRow("a tunnel opened with a length past the bound")
            << QByteArray("HTTP/1.1 200 Connection established\r\nContent-Length: 99999999999\r\n\r\n") << tunnelOpen << false
            << Fault::None << -1 << false << QByteArray();
        // A plain http request's 407: a proxy's when the connection is not to the URL's host and
        // port, else the server's own reply.
        ReplyContext throughProxy = direct("http://127.0.0.1:8080/chat");
        // The connection port 3128 differs from the URL's 8080, which marks the 407 as a proxy's.
        throughProxy.port = 3128;
        const QByteArray authenticate("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
        QTest::newRow("a proxy's 407 to a plain request") << authenticate << throughProxy << false << Fault::None << 407 << true
                                                          << QByteArray("0");
        QTest::newRow("a server's own 407") << authenticate << here << false << Fault::None << 407 << false << QByteArray("0");
        // 40000 lines of 8 bytes each, about 320000 bytes, with no blank line end in TooLarge.
        QTest::newRow("headers without end") << ok + QByteArray("X-A: b\r\n").repeated(40000) << here << false << Fault::TooLarge << -1
                                             << false << QByteArray();
    }
    void replies()
    {
        QFETCH(QByteArray, head);
        QFETCH(ReplyContext, context);
        QFETCH(bool, headOnly);
        QFETCH(Fault, fault);
        QFETCH(int, status);
        QFETCH(bool, proxyRefused);
        QFETCH(QByteArray, contentLength);
        // headOnly comes from the row, and the length bound is 1000 bytes.
        ReplyHeaders headers(headOnly, qint64(1000));
        Fault got = Fault::None;
        for (const QByteArray& line : linesOf(head)) {
            // curl files a reply's code once its status line is read (a CONNECT reply's never).
            if (line.startsWith("HTTP/") && context.tunnelCode == 0)
                context.replyCode = line.mid(9, 3).toInt();
            got = headers.take(line, context);
            if (got != Fault::None)
                break;
        }
        QCOMPARE(got, fault);
        // No final status counts as -1, matching the data column.
        QCOMPARE(headers.status().value_or(-1), status);
        QCOMPARE(headers.proxyRefused(), proxyRefused);
        QCOMPARE(kit::headerValue(headers.headers(), "Content-Length"), contentLength);
    }

    // Folded lines continue their header; repeated headers are joined as Qt joined them.
    void joined()
    {
        // No length bound is given here.
        ReplyHeaders headers(false, std::nullopt);
        const ReplyContext context = direct();
        for (const QByteArray& line : linesOf("HTTP/1.1 200 OK\r\nX-A: b\r\n  c\r\nX-B: 1\r\nx-b: 2\r\nSet-Cookie: a=1\r\n"
                                              "Set-Cookie: b=2\r\n\r\n"))
            QCOMPARE(headers.take(line, context), Fault::None);
        // The continuation line "  c" is joined to the value before it with a single space.
        QCOMPARE(kit::headerValue(headers.headers(), "X-A"), QByteArray("b c"));
        // Repeated names are matched regardless of case and joined with a comma and space, while
        // Set-Cookie values are joined with a newline.
        QCOMPARE(kit::headerValue(headers.headers(), "X-B"), QByteArray("1, 2"));
        QCOMPARE(kit::headerValue(headers.headers(), "Set-Cookie"), QByteArray("a=1\nb=2"));
    }

    void byteCounts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("bytes"); // -1: no length
        QTest::newRow("zero") << QByteArray("0") << qint64(0);
        // The largest qint64 value is accepted; one more overflows, and there is no value.
        QTest::newRow("the largest") << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
        QTest::newRow("one past the largest") << QByteArray("9223372036854775808") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
        // A leading sign is rejected, just like trailing letters.
        QTest::newRow("a sign") << QByteArray("+5") << qint64(-1);
        QTest::newRow("digits then letters") << QByteArray("12abc") << qint64(-1);
    }
    void byteCounts()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, bytes);
        // No value counts as -1, matching the data column.
        QCOMPARE(ReplyHeaders::byteCount(text).value_or(-1), bytes);
    }
};

QTEST_GUILESS_MAIN(ReplyHeadersTest)
#include "tst_replyheaders.moc"
