#include "services/QVNetworkRequest.h"

#include "kit/net/HttpClient.h"
#include "kit/net/NetworkBackend.h"
#include "support/Compressed.h"
#include "support/CompressionBombs.h"
#include "support/ConnectProxy.h"
#include "support/HostileFiles.h"
#include "support/PrivateNetwork.h"
#include "support/RawReplyServer.h"
#include "support/ScriptedReplyServer.h"
#include "support/ThreadClock.h"
#include "support/WaitBounds.h"
#include "tools/devserver/DevServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

Q_DECLARE_METATYPE(devserver::Reply)
Q_DECLARE_METATYPE(ProxyKind)

namespace {

struct Outcome {
    int calls = 0;
    bool onMainThread = false;
    std::optional<kit::HttpRequest> request;
    std::optional<kit::HttpResponse> response;
    std::optional<QByteArray> data;
    bool success = false;
};

RequestCompletion recorder(std::shared_ptr<Outcome> outcome)
{
    return [outcome](const auto& request, const auto& response, const auto& data, bool success) {
        ++outcome->calls;
        outcome->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        outcome->request = request;
        outcome->response = response;
        outcome->data = data;
        outcome->success = success;
    };
}

// Sends a request through the application's client and waits for its reply.
std::optional<kit::HttpReply> exchange(const QString& url, int waitMs = waits::bound(5000), const QByteArray& method = "POST")
{
    kit::HttpRequest request;
    request.url = QUrl(url);
    request.method = method;
    auto reply = std::make_shared<std::optional<kit::HttpReply>>();
    kit::HttpClient::shared().send(request, [reply](const kit::HttpReply& got) { *reply = got; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->has_value(), waitMs); }();
    return *reply;
}

// A loopback port with nothing listening on it.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

class NetworkRequestTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // The https rows' server: trusted by name, with the certificate checked as always.
        qputenv("TALQO_CA_BUNDLE", QFile::encodeName(RawReplyServer::certificateFile()));
    }
    void init() { server.reset(); }

    void successIsStatus200_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::newRow("200 empty body") << 200 << QByteArray() << true;
        QTest::newRow("200 JSON") << 200 << QByteArray(R"({"ok":1})") << true;
        QTest::newRow("201") << 201 << QByteArray(R"({"ok":1})") << false;
        QTest::newRow("204") << 204 << QByteArray() << false;
        QTest::newRow("401 with body") << 401 << QByteArray(R"({"error":"no"})") << false;
        QTest::newRow("404 with body") << 404 << QByteArray(R"({"code":404})") << false;
        QTest::newRow("500 error page") << 500 << QByteArray("<h1>oops</h1>") << false;
    }
    void successIsStatus200()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        server.setReply(QStringLiteral("/reply"), {status, body});
        auto outcome = std::make_shared<Outcome>();
        QVNetworkRequest::postRequest(server.url(QStringLiteral("/reply")), QMap<QString, QString>{{"a", "b"}},
                                      recorder(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, waits::kReplyMs);
        QVERIFY(outcome->onMainThread);
        QCOMPARE(outcome->success, success);
        QVERIFY(outcome->response);
        QCOMPARE(outcome->response->statusCode, status);
        QCOMPARE(outcome->data.value_or("missing"), body);
        QVERIFY(outcome->request);
        QCOMPARE(outcome->request->url.path(), QStringLiteral("/reply"));
    }

    void failureWithoutResponse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("nothing listening") << QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort());
        QTest::newRow("not a URL") << QStringLiteral("http://exa mple.com/a b");
        QTest::newRow("relative") << QStringLiteral("/api/insertUser");
        QTest::newRow("empty") << QString();
        QTest::newRow("other scheme") << QStringLiteral("file:///etc/passwd");
    }
    void failureWithoutResponse()
    {
        QFETCH(QString, url);
        auto outcome = std::make_shared<Outcome>();
        QVNetworkRequest::postRequest(url, std::nullopt, recorder(outcome));
        QCOMPARE(outcome->calls, 0); // never inside the call
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, waits::kReplyMs);
        QVERIFY(outcome->onMainThread);
        QVERIFY(!outcome->success);
        QVERIFY(!outcome->response);
        QVERIFY(!outcome->data);
        QTest::qWait(50); // one call only, even if something came late
        QCOMPARE(outcome->calls, 1);
    }

    // A body cut short, by a close before its declared end or a reset between its chunks.
    void droppedConnectionIsAFailure_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("closed") << false;
        QTest::newRow("reset") << true;
    }
    void droppedConnectionIsAFailure()
    {
        QFETCH(bool, reset);
        Reply reply{200, QByteArray(R"({"result":"a long answer cut short"})")};
        reply.dropConnection = !reset;
        reply.resetConnection = reset;
        server.setReply(QStringLiteral("/drop"), reply);
        auto outcome = std::make_shared<Outcome>();
        QVNetworkRequest::postRequest(server.url(QStringLiteral("/drop")), std::nullopt, recorder(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, waits::kReplyMs);
        QVERIFY(!outcome->success);
        QVERIFY(!outcome->data);
    }

    // A reply body over the bound fails like a broken connection, as soon as it is known: a
    // declared length at the headers, a body without one once it crosses the bound.
    void oversizedReplies_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("delivered");
        constexpr qint64 bound = QVNetworkRequest::kMaxReplyBytes;
        const auto flood = [](qint64 bytes, bool declared, int status = 200) {
            Reply reply{status, QByteArray()};
            reply.flood = Reply::Flood{"{\"x\":1}", bytes, {}, declared};
            return reply;
        };
        QTest::newRow("declared far over the bound") << flood(qint64(300) << 20, true) << false;
        QTest::newRow("declared one over") << flood(bound + 1, true) << false;
        QTest::newRow("declared at the bound") << flood(bound, true) << true;
        QTest::newRow("chunked without end") << flood(-1, false) << false;
        QTest::newRow("chunked one over") << flood(bound + 1, false) << false;
        QTest::newRow("chunked at the bound") << flood(bound, false) << true;
        QTest::newRow("error status without end") << flood(-1, false, 500) << false;
    }
    void oversizedReplies()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, delivered);
        server.setReply(QStringLiteral("/flood"), reply);
        const int ended = server.finishedStreams();
        // Were the body kept without bound, the process would fail here rather than the machine.
        const HostileFiles::MemoryCeiling ceiling(qint64(512) << 20);
        auto outcome = std::make_shared<Outcome>();
        QVNetworkRequest::postRequest(server.url(QStringLiteral("/flood")), std::nullopt, recorder(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, waits::kReplyMs);
        // The server's writing ends only when the client hangs up (or the body is whole).
        QTRY_COMPARE_WITH_TIMEOUT(server.finishedStreams(), ended + 1, waits::kReplyMs);
        QCOMPARE(outcome->success, delivered);
        QCOMPARE(bool(outcome->response), delivered);
        QCOMPARE(outcome->data.value_or(QByteArray()).size(), delivered ? QVNetworkRequest::kMaxReplyBytes : 0);
    }

    // While the main thread is busy, nothing of the reply is read (it is read on that thread's
    // event loop): the rest of a flood waits on the wire instead of filling memory.
    void busyReaderKeepsTheFloodOnTheWire()
    {
        Reply reply{200, QByteArray()};
        reply.flood = Reply::Flood{"{\"x\":1}", -1, {}, false};
        server.setReply(QStringLiteral("/busy"), reply);
        const int ended = server.finishedStreams();
        const HostileFiles::MemoryCeiling ceiling(qint64(512) << 20);
        auto outcome = std::make_shared<Outcome>();
        QVNetworkRequest::postRequest(server.url(QStringLiteral("/busy")), std::nullopt, recorder(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(QStringLiteral("/busy")).size(), 1, waits::kReplyMs);
        // The busy main thread itself, not a wait for something: nothing is read meanwhile.
        QThread::msleep(1500);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, waits::kReplyMs);
        QTRY_COMPARE_WITH_TIMEOUT(server.finishedStreams(), ended + 1, waits::kReplyMs);
        QVERIFY(!outcome->success);
    }

    void timeoutIsAFailure()
    {
        kit::HttpClient::shared().setTransferTimeout(std::chrono::milliseconds(200));
        Reply slow{200, QByteArray("{}")};
        slow.delayMs = 1500;
        server.setReply(QStringLiteral("/slow"), slow);
        auto outcome = std::make_shared<Outcome>();
        QVNetworkRequest::postRequest(server.url(QStringLiteral("/slow")), std::nullopt, recorder(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, waits::bound(1200));
        kit::HttpClient::shared().setTransferTimeout(kit::HttpClient::kDefaultTransferTimeout);
        QVERIFY(!outcome->success);
        QVERIFY(!outcome->response);
    }

    // A reply that never finishes its headers, or declares a length that is no length: the
    // request fails (at once when the length is read, within a second when the header
    // keeps coming, at the time-out when nothing comes), and the connection is closed as soon as
    // it has, whatever the server goes on sending; over http and https alike.
    void hostileReplyHeads_data()
    {
        QTest::addColumn<RawReplyServer::Scheme>("scheme");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("flood");
        QTest::addColumn<int>("timeoutMs");
        constexpr int kLong = 30'000; // a failure within the test's wait can only be the check
        const QByteArray ok("HTTP/1.1 200 OK\r\n");
        for (const auto& [scheme, suffix] :
             {std::pair{RawReplyServer::Scheme::Http, ""}, std::pair{RawReplyServer::Scheme::Https, ", https"}}) {
            const auto row = [suffix](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QString::fromLatin1(name) + QString::fromLatin1(suffix)));
            };
            row("length of twenty 9s") << scheme << ok + "Content-Length: 99999999999999999999\r\n\r\n" << QByteArray() << kLong;
            row("length not a number") << scheme << ok + "Content-Length: 12abc\r\n\r\n" << QByteArray() << kLong;
            row("negative length") << scheme << ok + "Content-Length: -5\r\n\r\n" << QByteArray() << kLong;
            row("headers held") << scheme << ok << QByteArray() << 500;
            // Sent as fast as the server can: failed long before the time-out.
            row("a header line without end") << scheme << ok + "X-Long: " << QByteArray("a") << kLong;
            row("header lines without end") << scheme << ok << QByteArray("X-A: b\r\n") << kLong;
            row("a status line without end") << scheme << QByteArray("HTTP/1.1 200 ") << QByteArray("a") << kLong;
            row("a header line without end, time-out first") << scheme << ok + "X-Long: " << QByteArray("a") << 300;
        }
    }
    void hostileReplyHeads()
    {
        QFETCH(RawReplyServer::Scheme, scheme);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, flood);
        QFETCH(int, timeoutMs);
        RawReplyServer raw(head, flood, scheme);
        QVERIFY(raw.start());
        kit::HttpClient::shared().setTransferTimeout(std::chrono::milliseconds(timeoutMs));
        auto outcome = std::make_shared<Outcome>();
        QVNetworkRequest::postRequest(raw.url(QStringLiteral("/chat")), std::nullopt, recorder(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, waits::bound(5000));
        kit::HttpClient::shared().setTransferTimeout(kit::HttpClient::kDefaultTransferTimeout);
        QVERIFY(!outcome->success);
        QVERIFY(!outcome->response);
        QTRY_COMPARE_WITH_TIMEOUT(raw.hungUp(), 1, waits::bound(3000));
    }

    // Through a forward proxy a request is answered as directly, over http and https (through a
    // CONNECT tunnel, whose opening answer says nothing of the reply, whatever length it names);
    // a proxy's refusal is the reply, with the proxy's status and its reason as text.
    void throughAProxy_data()
    {
        QTest::addColumn<RawReplyServer::Scheme>("scheme");
        QTest::addColumn<ProxyKind>("proxy");
        QTest::addColumn<QByteArray>("proxyAnswer"); // empty: the proxy's own
        QTest::addColumn<QString>("said");            // of a refusal
        for (const auto& [scheme, name] : {std::pair{RawReplyServer::Scheme::Http, "http"}, std::pair{RawReplyServer::Scheme::Https, "https"}}) {
            QTest::addRow("%s, direct", name) << scheme << ProxyKind::None << QByteArray() << QString();
            QTest::addRow("%s, through a proxy", name) << scheme << ProxyKind::Open << QByteArray() << QString();
            QTest::addRow("%s, proxy refuses with 407", name) << scheme << ProxyKind::Refusing << QByteArray()
                                                              << QStringLiteral("407 Proxy Authentication Required");
            QTest::addRow("%s, proxy refuses with control characters", name)
                << scheme << ProxyKind::Refusing
                << QByteArray("HTTP/1.1 407 Go\x1b[2J\x07" "away\xe2\x80\xa8now\x7f\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                << QStringLiteral(": 407 Go [2J away now");
            const QString longReason = QStringLiteral("Zugang verweigert – ").repeated(20);
            QTest::addRow("%s, proxy refuses with a long UTF-8 reason", name)
                << scheme << ProxyKind::Refusing
                << "HTTP/1.1 407 " + longReason.toUtf8() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                << ": 407 " + longReason.left(199) + QChar(0x2026);
        }
        for (const char* length : {"99999999999", "none"}) {
            QTest::addRow("https, tunnel opened with a length of %s", length)
                << RawReplyServer::Scheme::Https << ProxyKind::Open
                << "HTTP/1.1 200 Connection established\r\nContent-Length: " + QByteArray(length) + "\r\n\r\n" << QString();
        }
    }
    void throughAProxy()
    {
        QFETCH(RawReplyServer::Scheme, scheme);
        QFETCH(ProxyKind, proxy);
        QFETCH(QByteArray, proxyAnswer);
        QFETCH(QString, said);
        RawReplyServer raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 8\r\n\r\n{\"ok\":1}",
                           QByteArray(), scheme);
        QVERIFY(raw.start());
        ConnectProxy forward(proxy == ProxyKind::Refusing);
        if (!proxyAnswer.isEmpty())
            (proxy == ProxyKind::Refusing ? forward.refusal : forward.tunnelOpened) = proxyAnswer;
        QVERIFY(forward.start());
        std::optional<ProxyEnvironment> environment;
        if (proxy != ProxyKind::None)
            environment.emplace(forward.url());
        const std::optional<kit::HttpReply> reply = exchange(raw.url(QStringLiteral("/chat")));
        environment.reset();
        QVERIFY(reply);
        QCOMPARE(forward.requests(), proxy == ProxyKind::None ? 0 : 1);
        QVERIFY2(reply->response, qPrintable(reply->errorString));
        if (proxy == ProxyKind::Refusing) {
            QCOMPARE(reply->response->statusCode, 407);
            QVERIFY2(reply->errorString.startsWith(QStringLiteral("the proxy refused to connect to")), qPrintable(reply->errorString));
            QVERIFY2(reply->errorString.endsWith(said), qPrintable(reply->errorString));
            QCOMPARE(raw.answered(), 0);
        } else {
            QCOMPARE(reply->response->statusCode, 200);
            QCOMPARE(reply->data.value_or(QByteArray()), QByteArray(R"({"ok":1})"));
            QVERIFY2(reply->errorString.isEmpty(), qPrintable(reply->errorString));
        }
    }

    // A reply is whole only when its end is known. Closed cleanly: a header block before its blank
    // line, a compressed body whose stream did not end (each coding, half or all but its last
    // byte, or whole as HTTP goes with its stream cut); and two different declared lengths: each
    // a failure, said why in the client's own words. A body without a length ended by a clean
    // close is whole when it is not compressed, and a compressed one whose stream ended. Undoing
    // any of them holds the event loop no longer than a slice.
    void cutReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("delivered"); // null: a failure
        QTest::addColumn<QString>("reason");
        const QByteArray body(R"({"result":"an answer long enough to be compressed, an answer long enough"})");
        const QByteArray ok("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n");
        const auto chunked = [](const QByteArray& content, const QByteArray& trailer) {
            return "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(content.size(), 16) + "\r\n" + content + "\r\n0\r\n"
                + trailer + "\r\n";
        };
        QTest::newRow("header block cut") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/pl") << QByteArray()
                                          << "before the reply's headers ended";
        QTest::newRow("status line cut") << QByteArray("HTTP/1.1 200 O") << QByteArray() << "";
        QTest::newRow("two lengths") << ok + "Content-Length: 10\r\nContent-Length: 5\r\n\r\n0123456789"
                                     << QByteArray() << "two different body lengths";
        QTest::newRow("the same length twice") << ok + "Content-Length: 10\r\nContent-Length: 10\r\n\r\n0123456789"
                                               << QByteArray("0123456789") << "";
        QTest::newRow("plain body, closed") << ok + "\r\n" + body << body << "";
        for (const QByteArray& coding : kContentCodings) {
            const QByteArray packed = compressed(body, coding);
            const QByteArray head = ok + "Content-Encoding: " + coding + "\r\n\r\n";
            QTest::addRow("%s, whole, closed", coding.constData()) << head + packed << body << "";
            QTest::addRow("%s, half, closed", coding.constData()) << head + packed.left(packed.size() / 2) << QByteArray()
                                                                  << "compressed body ended";
            QTest::addRow("%s, all but the last byte, closed", coding.constData())
                << head + packed.chopped(1) << QByteArray() << "compressed body ended";
            // Whole as HTTP goes (its length, its last chunk), the compressed stream in it cut.
            QTest::addRow("%s, all but the last byte, with its length", coding.constData())
                << ok + "Content-Encoding: " + coding + "\r\nContent-Length: " + QByteArray::number(packed.size() - 1)
                       + "\r\n\r\n" + packed.chopped(1)
                << QByteArray() << "compressed body is cut short";
            QTest::addRow("%s, all but the last byte, chunked with its last chunk", coding.constData())
                << ok + "Content-Encoding: " + coding + "\r\n" + chunked(packed.chopped(1), {}) << QByteArray()
                << "compressed body is cut short";
        }
        // A chunked body's trailer fields are not its headers: a length or a coding named there
        // says nothing of the body.
        QTest::newRow("a trailer naming a length past the bound")
            << ok + chunked("0123456789", "Content-Length: 99999999999\r\n") << QByteArray("0123456789") << "";
        QTest::newRow("a trailer naming a length that is no number")
            << ok + chunked("0123456789", "Content-Length: 12abc\r\nContent-Encoding: br\r\n") << QByteArray("0123456789") << "";
        // A bare deflate stream whose first block (stored) has padding bits that make its first two
        // bytes a multiple of 31 naming method 8: its window field (8) is no zlib header's.
        const QByteArray rawBody(R"({"result":"raw deflate, ok"})"); // 28 bytes: 0x88 0x1c is 31 × 1124
        QTest::newRow("raw deflate, a padding bit set in its first stored block")
            << ok + "Content-Encoding: deflate\r\n\r\n" + QByteArray("\x88\x1c\x00\xe3\xff", 5) + rawBody
                   + QByteArray("\x01\x00\x00\xff\xff", 5)
            << rawBody << "";
        QByteArray sixTimes = body;
        for (int i = 0; i < 6; ++i)
            sixTimes = compressed(sixTimes, "gzip");
        QTest::newRow("six codings") << ok + "Content-Encoding: gzip, gzip, gzip, gzip, gzip, gzip\r\n\r\n" + sixTimes
                                     << QByteArray() << "the reply's body is encoded more than 5 times";
        // Held to the bounds of the bombs below: br decodes on its own thread.
        QByteArray large(R"({"items":[)");
        const QByteArray item(R"({"id":12345,"text":"an item of a large reply, as a service might send it"},)");
        QTest::newRow("br, 15 MiB, whole")
            << ok + "Content-Encoding: br\r\n\r\n" + compressedFlood(large, item, 15, "br")
            << large + item.repeated(qsizetype(1024 * 1024 / item.size())).repeated(15) << "";
        QTest::newRow("gzip within br, whole") << ok + "Content-Encoding: gzip, br\r\n\r\n" + compressed(compressed(body, "gzip"), "br")
                                               << body << "";
        // Members or frames one after another are read in order, as zcat does; anything else
        // after a stream's end fails the body, in every coding alike.
        const auto two = [&](const QByteArray& coding, const QByteArray& second) {
            return ok + "Content-Encoding: " + coding + "\r\n\r\n" + compressed("part one, ", coding) + second;
        };
        QTest::newRow("gzip of two members") << two("gzip", compressed("part two", "gzip")) << QByteArray("part one, part two") << "";
        QTest::newRow("zstd of two frames") << two("zstd", compressed("part two", "zstd")) << QByteArray("part one, part two") << "";
        QTest::newRow("gzip, then half a member, closed") << two("gzip", compressed("part two", "gzip").left(12)) << QByteArray()
                                                          << "compressed body ended";
        QTest::newRow("gzip, then bytes that are no member") << two("gzip", "part two") << QByteArray() << "goes on after its end";
        QTest::newRow("gzip, then a zero byte") << two("gzip", QByteArray(1, '\0')) << QByteArray() << "goes on after its end";
        QTest::newRow("zstd, then bytes that are no frame") << two("zstd", "part two") << QByteArray() << "goes on after its end";
        QTest::newRow("deflate, then more") << two("deflate", compressed("part two", "deflate")) << QByteArray()
                                            << "goes on after its end";
        QTest::newRow("br, then more") << two("br", "\n") << QByteArray() << "goes on after its end";
        QTest::newRow("unknown coding") << ok + "Content-Encoding: pack200\r\n\r\n" + body << QByteArray() << "unknown encoding";
    }
    void cutReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, delivered);
        QFETCH(QString, reason);
        RawReplyServer raw(reply, QByteArray());
        raw.closeWhenSent = true;
        QVERIFY(raw.start());
        const DecodingCost cost;
        const std::optional<kit::HttpReply> got = exchange(raw.url(QStringLiteral("/chat")));
        QVERIFY(got);
        const QString over = cost.overBounds();
        QVERIFY2(over.isEmpty(), qPrintable(over));
        QCOMPARE(bool(got->response), !delivered.isNull());
        QCOMPARE(got->data.value_or(QByteArray()), delivered);
        QVERIFY2(got->errorString.contains(reason), qPrintable(got->errorString));
        QCOMPARE(got->errorString.isEmpty(), !delivered.isNull());
    }

    // A compressed reply that would decode to a gigabyte or so (each coding, chains, five zstd
    // stages, a stream going on after its end, padding that decodes to nothing) fails at the
    // request's bound, every stage's output counted, or sooner with its reason; the connection is
    // dropped, the process's memory stays bounded and the event loop keeps turning meanwhile;
    // over http and https alike.
    void compressionBombs_data() { addCompressionBombRows(::compressionBombs(QStringLiteral("larger than"))); }
    void compressionBombs()
    {
        QFETCH(QString, reason);
        const std::unique_ptr<RawReplyServer> raw = serveCompressionBomb("application/json");
        QVERIFY(raw);
        const DecodingCost cost;
        const std::optional<kit::HttpReply> reply = exchange(raw->url(QStringLiteral("/chat")), waits::bound(20000));
        QVERIFY(reply);
        QVERIFY(!reply->response);
        QVERIFY2(reply->errorString.contains(reason), qPrintable(reply->errorString));
        qInfo("%s", qPrintable(cost.figures()));
        const QString over = cost.overBounds();
        QVERIFY2(over.isEmpty(), qPrintable(over));
        QTRY_COMPARE_WITH_TIMEOUT(raw->hungUp(), 1, waits::kReplyMs);
    }

    // A request's deadline acts while a bomb is still being undone: its bound is a gigabyte here,
    // and each turn of the event loop also does 2 ms of other work (a busy window), so at most
    // 128 MiB a second is undone and the deadline comes first. It fails on time (no later than a
    // turn's slice, br's decoding on its own thread included), the connection is dropped, and
    // memory stays bounded; over http and https alike.
    void deadlineDuringABomb_data()
    {
        QList<CompressionBomb> bombs = ::compressionBombs(QString());
        bombs.removeIf([](const CompressionBomb& bomb) {
            return bomb.name != "gzip" && bomb.name != "gzip, zstd, gzip" && bomb.name != "br";
        });
        addCompressionBombRows(bombs);
    }
    void deadlineDuringABomb()
    {
        constexpr int kDeadlineMs = 200;
        const std::unique_ptr<RawReplyServer> raw = serveCompressionBomb("application/json");
        QVERIFY(raw);
        QTimer busy;
        busy.setInterval(0);
        QObject::connect(&busy, &QTimer::timeout, &busy, [] {
            QElapsedTimer work;
            work.start();
            while (work.elapsed() < 2) {
            }
        });
        const DecodingCost cost;
        kit::HttpRequest request;
        request.url = QUrl(raw->url(QStringLiteral("/chat")));
        request.method = "POST";
        request.maxReplyBytes = qint64(1) << 30;
        request.deadline = std::chrono::milliseconds(kDeadlineMs);
        auto reply = std::make_shared<std::optional<kit::HttpReply>>();
        // The time to the failure, less what this thread (which decodes all but br, and fails the
        // request) meanwhile waited for a processor: no load moves it, a stall does.
        auto tookMs = std::make_shared<qint64>(0);
        const ThreadClock here;
        const qint64 waitedBefore = here.now().waitedNs;
        QElapsedTimer clock;
        clock.start();
        busy.start();
        kit::HttpClient::shared().send(request, [reply, tookMs, clock, here, waitedBefore](const kit::HttpReply& got) {
            *tookMs = (clock.nsecsElapsed() - (here.now().waitedNs - waitedBefore)) / 1000000;
            *reply = got;
        });
        QTRY_VERIFY_WITH_TIMEOUT(reply->has_value(), waits::bound(20000));
        busy.stop();
        qInfo("failed after %lld ms (%lld ms on the wall)", *tookMs, clock.elapsed());
        QVERIFY(!(*reply)->response);
        QVERIFY2((*reply)->errorString.contains(QStringLiteral("did not arrive within %1 ms").arg(kDeadlineMs)),
                 qPrintable((*reply)->errorString));
        QVERIFY2(*tookMs < kDeadlineMs + cost.stallBoundMs(), qPrintable(QString::number(*tookMs)));
        QTRY_COMPARE_WITH_TIMEOUT(raw->hungUp(), 1, waits::kReplyMs);
        qInfo("%s", qPrintable(cost.figures()));
        const QString over = cost.overBounds();
        QVERIFY2(over.isEmpty(), qPrintable(over));
    }

    // Many br bombs at once on the main thread: their decoding shares one slice a turn, so no turn
    // of the event loop works longer than for one; and deleting them, one after another, while
    // their threads decode, holds the loop no longer than the same bound: a delete never waits for
    // a decoding thread.
    void deleteAmongManyBrTransfers()
    {
        constexpr int kTransfers = 16;
        constexpr qint64 kReceivedBytes = 2 << 20;
        RawReplyServer raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: br\r\n\r\n"
                               + compressedFlood({}, QByteArray(1, '\0'), 1024, "br"),
                           QByteArray());
        raw.closeWhenSent = true;
        QVERIFY(raw.start());
        kit::HttpRequest request;
        request.url = QUrl(raw.url(QStringLiteral("/chat")));
        request.maxReplyBytes = qint64(1) << 34;
        QObject owner;
        std::vector<std::unique_ptr<kit::HttpExchange>> exchanges(kTransfers);
        std::vector<qint64> received(kTransfers, 0);
        StallWatch decoding;
        for (int i = 0; i < kTransfers; ++i) {
            kit::HttpExchange::Notices notices;
            // What arrives is dropped at once: only the decoding is held here.
            notices.bytesArrived = [&exchanges, &received, i] { received[i] += exchanges[i]->readAll().size(); };
            exchanges[i] = kit::NetworkBackend::shared()->start(&owner, request, std::chrono::seconds(60), notices);
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(received.cbegin(), received.cend(), [](qint64 bytes) { return bytes >= kReceivedBytes; }),
                                 waits::bound(60000));
        decoding.stop();
        StallWatch deleting;
        for (auto& exchange : exchanges)
            exchange.reset();
        deleting.stop();
        qInfo("the longest turn worked %lld ms; the deletes stalled the loop %lld ms (ran %lld ms; %lld ms on the wall)",
              decoding.longestRanMs(), deleting.longestStallMs(), deleting.longestStallRanMs(), deleting.longestGapMs());
        QVERIFY2(decoding.longestRanMs() < kDecodingStallBoundMs, qPrintable(QString::number(decoding.longestRanMs())));
        QVERIFY2(deleting.longestStallMs() < kDecodingStallBoundMs, qPrintable(QString::number(deleting.longestStallMs())));
        QTRY_COMPARE_WITH_TIMEOUT(raw.hungUp(), kTransfers, waits::kReplyMs);
    }

    // A reason phrase reaches the error's text as text: UTF-8 when it is, else Latin-1, each
    // control character or line separator a space, at most 200 characters. A server's own 407
    // (no proxy in the way, or through a proxy's tunnel) is its reply, not a proxy's refusal.
    void reasonPhrases_data()
    {
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("tunnelled"); // https through a proxy
        QTest::newRow("control characters") << QByteArray("HTTP/1.1 500 Bad\x1b[2Jthing\x07\x7f" "\xc2\x85" "end")
                                            << QStringLiteral("server replied: Bad [2Jthing   end") << false;
        QTest::newRow("line separators") << QByteArray("HTTP/1.1 500 one\xe2\x80\xa8two\xe2\x80\xa9three")
                                         << QStringLiteral("server replied: one two three") << false;
        QTest::newRow("UTF-8") << QByteArray("HTTP/1.1 500 Внутренняя ошибка 服务器错误")
                               << QStringLiteral("server replied: Внутренняя ошибка 服务器错误") << false;
        QTest::newRow("Latin-1") << QByteArray("HTTP/1.1 500 Caf\xe9 cr\xe8me") << QStringLiteral("server replied: Café crème") << false;
        QTest::newRow("Latin-1 with C1 controls") << QByteArray("HTTP/1.1 500 a\x85" "b\x9b" "c")
                                                  << QStringLiteral("server replied: a b c") << false;
        QTest::newRow("15,000 characters") << "HTTP/1.1 500 " + QByteArray(15000, 'x')
                                           << "server replied: " + QString(199, u'x') + QChar(0x2026) << false;
        QTest::newRow("300 emoji") << "HTTP/1.1 500 " + QStringLiteral("😀").repeated(300).toUtf8()
                                   << "server replied: " + QStringLiteral("😀").repeated(99) + QChar(0x2026) << false;
        QTest::newRow("a server's own 407") << QByteArray("HTTP/1.1 407 Proxy Authentication Required")
                                            << QStringLiteral("server replied: Proxy Authentication Required") << false;
        QTest::newRow("a server's own 407 through a tunnel") << QByteArray("HTTP/1.1 407 Proxy Authentication Required")
                                                             << QStringLiteral("server replied: Proxy Authentication Required")
                                                             << true;
    }
    void reasonPhrases()
    {
        QFETCH(QByteArray, statusLine);
        QFETCH(QString, said);
        QFETCH(bool, tunnelled);
        RawReplyServer raw(statusLine + "\r\nContent-Length: 0\r\n\r\n", QByteArray(),
                           tunnelled ? RawReplyServer::Scheme::Https : RawReplyServer::Scheme::Http);
        QVERIFY(raw.start());
        ConnectProxy forward;
        QVERIFY(forward.start());
        std::optional<ProxyEnvironment> environment;
        if (tunnelled)
            environment.emplace(forward.url());
        const QString url = raw.url(QStringLiteral("/chat"));
        const std::optional<kit::HttpReply> reply = exchange(url);
        environment.reset();
        QCOMPARE(forward.requests(), tunnelled ? 1 : 0);
        QVERIFY(reply);
        QVERIFY(reply->response);
        QCOMPARE(reply->response->statusCode, statusLine.mid(9, 3).toInt());
        QCOMPARE(reply->errorString, QStringLiteral("Error transferring %1 - %2").arg(url, said));
        QVERIFY(std::none_of(reply->errorString.cbegin(), reply->errorString.cend(),
                             [](QChar c) { return kit::isControlOrSeparator(c.unicode()); }));
    }

    // A whole compressed body is whole however its bytes arrive: its last byte alone, after a
    // pause (br's is its empty last block, which decodes to nothing), with its length or closed.
    void lastByteAlone_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<bool>("withLength");
        for (const QByteArray& coding : kContentCodings) {
            QTest::addRow("%s, with its length", coding.constData()) << coding << true;
            QTest::addRow("%s, closed", coding.constData()) << coding << false;
        }
    }
    void lastByteAlone()
    {
        QFETCH(QByteArray, coding);
        QFETCH(bool, withLength);
        const QByteArray body = "{\"result\":\"" + QByteArray(10000, 'x') + "\"}";
        const QByteArray packed = compressed(body, coding);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: " + coding + "\r\n"
            + (withLength ? "Content-Length: " + QByteArray::number(packed.size()) + "\r\n" : QByteArray()) + "\r\n";
        constexpr int kPauseMs = 20; // the client has read the rest by then
        ScriptedReplyServer scripted({{{{head + packed.chopped(1)}, {packed.right(1), kPauseMs}}}});
        QVERIFY(scripted.start());
        const std::optional<kit::HttpReply> reply = exchange(scripted.url(0));
        QVERIFY(reply);
        QVERIFY2(reply->response, qPrintable(reply->errorString));
        QCOMPARE(reply->data.value_or(QByteArray()), body);
    }

    // Each reply's headers are its own: a followed redirect's trailer and an interim reply's length
    // say nothing of the final reply, which is read as usual.
    void headersOfEachReply_data()
    {
        QTest::addColumn<QByteArray>("first"); // the answer to the request; a redirect leads to the second
        const QByteArray ok("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        QTest::newRow("a followed redirect's trailer naming a length that is no number")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: /1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                          "0\r\nContent-Length: abc\r\n\r\n");
        for (const char* length : {"999999999", "abc"})
            QTest::addRow("an interim reply's length of %s", length)
                << "HTTP/1.1 103 Early Hints\r\nContent-Length: " + QByteArray(length) + "\r\n\r\n" + ok;
    }
    void headersOfEachReply()
    {
        QFETCH(QByteArray, first);
        ScriptedReplyServer scripted({{{{first}}}, {{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"}}}});
        QVERIFY(scripted.start());
        const std::optional<kit::HttpReply> reply = exchange(scripted.url(0), waits::bound(5000), "GET");
        QVERIFY(reply);
        QVERIFY2(reply->response, qPrintable(reply->errorString));
        QCOMPARE(reply->response->statusCode, 200);
        QCOMPARE(reply->data.value_or(QByteArray()), QByteArray("ok"));
    }

    // Through a proxy's tunnel, the server's own reply with a length that is no number fails in
    // this client's words.
    void lengthThatIsNoNumberThroughATunnel()
    {
        RawReplyServer raw("HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", QByteArray(), RawReplyServer::Scheme::Https);
        QVERIFY(raw.start());
        ConnectProxy forward;
        QVERIFY(forward.start());
        std::optional<ProxyEnvironment> environment(forward.url());
        const std::optional<kit::HttpReply> reply = exchange(raw.url(QStringLiteral("/chat")));
        environment.reset();
        QVERIFY(reply);
        QCOMPARE(forward.requests(), 1);
        QVERIFY(!reply->response);
        QCOMPARE(reply->errorString, QStringLiteral("the reply declares a body length that is not a number of bytes"));
    }

    // A reply to HEAD has no body, whatever its headers say of one: it is whole at once.
    void headRequests_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("a compressed length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 5000\r\n\r\n");
        QTest::newRow("a length past the bound") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n");
        QTest::newRow("a 20-digit length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 12345678901234567890\r\n\r\n");
        QTest::newRow("a length that is no number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n");
        QTest::newRow("chunks") << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nTransfer-Encoding: chunked\r\n\r\n");
    }
    void headRequests()
    {
        QFETCH(QByteArray, head);
        RawReplyServer raw(head, QByteArray()); // held open: a body would never come
        QVERIFY(raw.start());
        const std::optional<kit::HttpReply> reply = exchange(raw.url(QStringLiteral("/chat")), waits::bound(5000), "HEAD");
        QVERIFY(reply);
        QVERIFY2(reply->response, qPrintable(reply->errorString));
        QCOMPARE(reply->response->statusCode, 200);
        QCOMPARE(reply->data.value_or(QByteArray("missing")), QByteArray());
        QVERIFY2(reply->errorString.isEmpty(), qPrintable(reply->errorString));
    }

    // A reply that trickles in (a byte, or an interim reply, at a time, each well within the
    // transfer time-out) fails at the request's deadline, twice that time-out, and is hung up.
    void tricklingReplyMeetsItsDeadline_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("trickle");
        QTest::newRow("a body byte at a time") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n") << QByteArray("x");
        QTest::newRow("a header line at a time") << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray("X-A: b\r\n");
        QTest::newRow("an interim reply at a time") << QByteArray() << QByteArray("HTTP/1.1 102 Processing\r\n\r\n");
    }
    void tricklingReplyMeetsItsDeadline()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, trickle);
        constexpr int kTimeoutMs = 400;
        RawReplyServer raw(head, trickle);
        raw.floodIntervalMs = kTimeoutMs / 4;
        QVERIFY(raw.start());
        kit::HttpClient::shared().setTransferTimeout(std::chrono::milliseconds(kTimeoutMs));
        QElapsedTimer clock;
        clock.start();
        const std::optional<kit::HttpReply> reply = exchange(raw.url(QStringLiteral("/chat")));
        const qint64 tookMs = clock.elapsed();
        kit::HttpClient::shared().setTransferTimeout(kit::HttpClient::kDefaultTransferTimeout);
        QVERIFY(reply);
        QVERIFY(!reply->response);
        QVERIFY2(reply->errorString.contains(QStringLiteral("did not arrive within 800 ms")), qPrintable(reply->errorString));
        QVERIFY2(tookMs >= 2 * kTimeoutMs - 50, qPrintable(QString::number(tookMs)));
        QTRY_COMPARE_WITH_TIMEOUT(raw.hungUp(), 1, waits::kReplyMs);
    }

    // With a name server that never answers, a request's time-out fails it on time: the lookup
    // is left to end by itself rather than waited for.
    void lookupThatNeverAnswers()
    {
        RUN_INSIDE_PRIVATE_NETWORK();
        PrivateNetwork::SilentNameServer nameServer;
        QVERIFY(nameServer.start());
        kit::HttpClient::shared().setTransferTimeout(std::chrono::milliseconds(2000));
        QElapsedTimer clock;
        clock.start();
        const std::optional<kit::HttpReply> reply
            = exchange(QStringLiteral("http://%1/chat").arg(QLatin1String(PrivateNetwork::kUnansweredHost)), waits::bound(9000));
        QVERIFY(nameServer.asked());
        QVERIFY(reply);
        QVERIFY(!reply->response);
        QVERIFY2(clock.elapsed() < 2000 + waits::bound(500), qPrintable(QString::number(clock.elapsed())));
    }

    // Over https the server's certificate is checked: one the client was not told to trust fails
    // the request before anything is sent.
    void httpsChecksTheCertificate_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("trusted") << true;
        QTest::newRow("not trusted") << false;
    }
    void httpsChecksTheCertificate()
    {
        QFETCH(bool, trusted);
        RawReplyServer raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 8\r\n\r\n{\"ok\":1}",
                           QByteArray(), RawReplyServer::Scheme::Https);
        QVERIFY(raw.start());
        const QByteArray trust = qgetenv("TALQO_CA_BUNDLE");
        if (!trusted)
            qunsetenv("TALQO_CA_BUNDLE");
        auto outcome = std::make_shared<Outcome>();
        QVNetworkRequest::postRequest(raw.url(QStringLiteral("/chat")), std::nullopt, recorder(outcome));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, waits::kReplyMs);
        qputenv("TALQO_CA_BUNDLE", trust);
        QCOMPARE(outcome->success, trusted);
        QCOMPARE(outcome->data.value_or(QByteArray()), trusted ? QByteArray(R"({"ok":1})") : QByteArray());
        QCOMPARE(raw.answered(), trusted ? 1 : 0);
    }

    // A header that would end its line early is never sent, whoever asks: the request fails
    // with a reason and the server sees nothing.
    void lineBreakInHeaderRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("refused");
        QTest::newRow("CR LF in value") << QByteArray("Authorization") << QByteArray("abc\r\nX-Evil: 1") << true;
        QTest::newRow("LF in value") << QByteArray("Authorization") << QByteArray("abc\nX-Evil: 1") << true;
        QTest::newRow("CR in value") << QByteArray("Authorization") << QByteArray("abc\rX-Evil: 1") << true;
        QTest::newRow("CR LF in name") << QByteArray("X-A\r\nX-Evil") << QByteArray("1") << true;
        QTest::newRow("NEL in value") << QByteArray("Authorization") << QByteArray("abc\u0085X-Evil: 1") << true;
        QTest::newRow("byte 0x85 in value") << QByteArray("Authorization") << QByteArray("abc\x85X-Evil: 1") << true;
        QTest::newRow("U+009B in value") << QByteArray("Authorization") << QByteArray("abc\u009b1") << true;
        QTest::newRow("line separator in value") << QByteArray("Authorization") << QByteArray("abc\u2028X-Evil: 1") << true;
        QTest::newRow("paragraph separator in value") << QByteArray("Authorization") << QByteArray("abc\u2029X-Evil: 1") << true;
        QTest::newRow("NUL in value") << QByteArray("Authorization") << QByteArray("abc\0d", 5) << true;
        QTest::newRow("tab in value") << QByteArray("Authorization") << QByteArray("abc\td") << true;
        QTest::newRow("DEL in value") << QByteArray("Authorization") << QByteArray("abc\x7f") << true;
        QTest::newRow("U+001E in name") << QByteArray("X-A\x1eX-Evil") << QByteArray("1") << true;
        QTest::newRow("plain header") << QByteArray("Authorization") << QByteArray("abc X-Evil: 1") << false;
        QTest::newRow("letters beyond ASCII") << QByteArray("Authorization") << QByteArray("\u00e9\u00a0\u4e00") << false;
    }
    void lineBreakInHeaderRefused()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QFETCH(bool, refused);
        kit::HttpRequest request;
        request.url = QUrl(server.url(QStringLiteral("/echo")));
        request.method = "POST";
        request.headers = {{name, value}};
        std::optional<kit::HttpReply> reply;
        kit::HttpClient::shared().send(request, [&reply](const kit::HttpReply& r) { reply = r; });
        QTRY_VERIFY_WITH_TIMEOUT(reply, waits::kReplyMs);
        QCOMPARE(!reply->response, refused);
        if (refused)
            QVERIFY(!reply->errorString.isEmpty());
        const QList<RecordedRequest> sent = server.requests(QStringLiteral("/echo"));
        QCOMPARE(sent.size(), refused ? 0 : 1);
        for (const RecordedRequest& r : sent)
            QVERIFY(r.header("X-Evil").isEmpty());
    }

    void headersAndBody_data()
    {
        QTest::addColumn<bool>("json");
        QTest::addColumn<bool>("withParameters");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("no parameters") << false << false << QJsonValue();
        QTest::newRow("string parameters") << false << true
                                           << QJsonValue(QJsonObject{{"app_id", "1875320964"}, {"n", "5"}});
        QTest::newRow("empty JSON parameters") << true << true << QJsonValue(QJsonObject{});
        QTest::newRow("nested JSON")
            << true << true
            << QJsonValue(QJsonObject{{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "你好 \"x\""}},
                                                              QJsonObject{{"role", "assistant"}, {"content", ""}}}},
                                      {"n", 3},
                                      {"flag", true},
                                      {"none", QJsonValue::Null}});
    }
    void headersAndBody()
    {
        QFETCH(bool, json);
        QFETCH(bool, withParameters);
        QFETCH(QJsonValue, expected);
        auto outcome = std::make_shared<Outcome>();
        const QString url = server.url(QStringLiteral("/echo"));
        if (json) {
            QVNetworkRequest::postJsonRequest(url, expected.toObject(), recorder(outcome));
        } else if (withParameters) {
            QMap<QString, QString> parameters;
            const QJsonObject object = expected.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                parameters.insert(it.key(), it.value().toString());
            QVNetworkRequest::postRequest(url, parameters, recorder(outcome));
        } else {
            QVNetworkRequest::postRequest(url, std::nullopt, recorder(outcome));
        }
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, waits::kReplyMs);
        const QList<RecordedRequest> requests = server.requests(QStringLiteral("/echo"));
        QCOMPARE(requests.size(), 1);
        const RecordedRequest& sent = requests.first();
        QCOMPARE(sent.method, QStringLiteral("POST"));
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        if (!withParameters) {
            QVERIFY(sent.body.isEmpty());
            QVERIFY(!outcome->request->body);
        } else {
            QCOMPARE(sent.json, expected);
            QVERIFY(!sent.body.contains('\n')); // compact
            QCOMPARE(sent.body, *outcome->request->body);
        }
    }

private:
    using Reply = devserver::Reply;
    using RecordedRequest = devserver::RecordedRequest;
    devserver::DevServer server;
};

QTEST_GUILESS_MAIN(NetworkRequestTest)
#include "tst_networkrequest.moc"
