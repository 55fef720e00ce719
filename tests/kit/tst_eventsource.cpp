#include "kit/net/EventSource.h"
#include "kit/net/EventStreamParser.h"
#include "kit/net/HttpClient.h"
#include "kit/net/NetworkBackend.h"
#include "support/Compressed.h"
#include "support/CompressionBombs.h"
#include "support/ConnectProxy.h"
#include "support/HostileFiles.h"
#include "support/PrivateNetwork.h"
#include "support/RawReplyServer.h"
#include "support/StreamRecorder.h"
#include "support/ProgressWatch.h"
#include "support/ThreadClock.h"
#include "support/WaitBounds.h"
#include "tools/devserver/DevServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include <mutex>

Q_DECLARE_METATYPE(devserver::Reply)
Q_DECLARE_METATYPE(ProxyKind)

namespace {

using Recorder = StreamRecorder;

// Counts a stream's events and errors, keeping nothing of them, and notes the longest its thread
// stalled (StallWatch: its own working and blocking between two turns of its event loop, never
// its waits for a processor) and the longest its events stopped coming, less what its thread and
// br's decoding threads waited for a processor meanwhile (ProgressWatch), both read as the thread
// ends, so that its end is counted too.
class Counter final : public kit::EventHandler {
public:
    void onOpened() override
    {
        sinceLast.start();
        streamThread = ThreadClock().id();
        auto* watch = new StallWatch;
        progress = new ProgressWatch("kit-brotli");
        QObject::connect(QThread::currentThread(), &QThread::finished, [this, watch] {
            longestStallMs = watch->longestStallMs();
            progress->stop();
            longestProgressStallMs = progress->longestStallMs();
            waitedAtEndNs = ThreadClock().now().waitedNs;
            delete watch;
            delete std::exchange(progress, nullptr);
        });
    }
    void onMessage(const QString&, const kit::MessageEvent&) override
    {
        ++messages;
        sinceLast.restart();
        progress->progressed();
    }
    void onError(const kit::EventSourceError&) override
    {
        quietBeforeErrorMs = sinceLast.isValid() ? sinceLast.elapsed() : -1;
        ++errors;
        if (progress)
            progress->stop();
    }
    std::atomic<qint64> messages{0};
    std::atomic<int> errors{0};
    std::atomic<qint64> quietBeforeErrorMs{-1}; // from the last event (or the opening) to the error
    std::atomic<qint64> longestStallMs{-1};     // once the stream's thread has ended
    std::atomic<qint64> longestProgressStallMs{-1};
    std::atomic<pid_t> streamThread{0};
    std::atomic<qint64> waitedAtEndNs{0};       // the stream thread's wait for a processor, at its end

private:
    QElapsedTimer sinceLast; // on the stream's thread only
    ProgressWatch* progress = nullptr;
};

QStringList parseInPieces(const QByteArray& stream, const QList<qsizetype>& cuts)
{
    QStringList events;
    kit::EventStreamParser parser(
        [&](const QString& type, const kit::MessageEvent& event) { events.append(StreamRecorder::message(type, event)); },
        [&](const QString& comment) { events.append(QStringLiteral("comment|") + comment); });
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        (void)parser.parse(QByteArrayView(stream).sliced(from, cut - from));
        from = cut;
    }
    (void)parser.parse(QByteArrayView(stream).sliced(from));
    return events;
}

constexpr qsizetype kLine = kit::EventStreamParser::kMaxLineBytes;
constexpr qsizetype kData = kit::EventStreamParser::kMaxDataBytes;

// What the parser made of a stream fed in reads of `read` bytes: its events and comments, then
// "over" once it refused the stream, with how many bytes it had been given by then.
struct BoundedOutcome {
    QStringList seen;
    qsizetype fedWhenRefused = -1;
};

BoundedOutcome parseBounded(const QByteArray& stream, qsizetype read)
{
    BoundedOutcome out;
    kit::EventStreamParser parser(
        [&](const QString& type, const kit::MessageEvent& event) { out.seen.append(type + '|' + QString::number(event.data.size())); },
        [&](const QString& comment) { out.seen.append("comment|" + QString::number(comment.size())); });
    for (qsizetype from = 0; from < stream.size(); from += read) {
        if (!parser.parse(QByteArrayView(stream).sliced(from, std::min(read, stream.size() - from)))) {
            out.seen.append(QStringLiteral("over"));
            out.fedWhenRefused = std::min(from + read, stream.size());
            // Refused for good: nothing after it is parsed.
            if (parser.parse("data: late\n\n"))
                out.seen.append(QStringLiteral("parsed after the refusal"));
            break;
        }
    }
    return out;
}

QByteArray piece(const QString& text)
{
    return "data: " + QJsonDocument(QJsonObject{{"errno", 200}, {"data", text}}).toJson(QJsonDocument::Compact) + "\n\n";
}

} // namespace

class EventSourceTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // The https rows' server: trusted by name, with the certificate checked as always.
        qputenv("TALQO_CA_BUNDLE", QFile::encodeName(RawReplyServer::certificateFile()));
    }
    void init() { server.reset(); }
    void cleanup() { server.releaseHeldStreams(); }

    void parsing_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("data with space") << QByteArray("data: hello\n\n") << QStringList{"message|hello|"};
        QTest::newRow("data without space") << QByteArray("data:hello\n\n") << QStringList{"message|hello|"};
        QTest::newRow("only one space dropped") << QByteArray("data:  hi\n\n") << QStringList{"message| hi|"};
        QTest::newRow("colon in value") << QByteArray("data: a:b\n\n") << QStringList{"message|a:b|"};
        QTest::newRow("multi-line data") << QByteArray("data: a\ndata:\ndata: b\n\n") << QStringList{"message|a\n\nb|"};
        QTest::newRow("CR line ends") << QByteArray("data: a\rdata: b\r\r") << QStringList{"message|a\nb|"};
        QTest::newRow("CRLF line ends") << QByteArray("data: a\r\ndata: b\r\n\r\n") << QStringList{"message|a\nb|"};
        QTest::newRow("mixed line ends") << QByteArray("data: a\r\n\ndata: b\r\r\ndata: c\n\r")
                                         << QStringList{"message|a|", "message|b|", "message|c|"};
        QTest::newRow("event and id") << QByteArray("event: update\nid: 7\ndata: x\n\ndata: y\n\n")
                                      << QStringList{"update|x|7", "message|y|7"};
        QTest::newRow("id with NUL ignored") << QByteArrayLiteral("id: 1\ndata: a\n\nid: 2\0x\ndata: b\n\n")
                                             << QStringList{"message|a|1", "message|b|1"};
        QTest::newRow("comments") << QByteArray(": keep-alive\n:\ndata: x\n\n")
                                  << QStringList{"comment| keep-alive", "comment|", "message|x|"};
        QTest::newRow("field name alone") << QByteArray("data\n\n") << QStringList{"message||"};
        QTest::newRow("no data, no event") << QByteArray("event: lonely\nid: 3\n\ndata: z\n\n")
                                           << QStringList{"message|z|3"};
        QTest::newRow("unterminated event dropped") << QByteArray("data: a\n\ndata: b\n") << QStringList{"message|a|"};
        QTest::newRow("other fields ignored") << QByteArray("retry: 10\nfoo: bar\nData: no\ndata: x\n\n")
                                              << QStringList{"message|x|"};
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "data: x\n\n") << QStringList{"message|x|"};
        QTest::newRow("multi-byte text") << QByteArray("data: 你好，🌍\n\n") << QStringList{"message|你好，🌍|"};
        QTest::newRow("invalid UTF-8 replaced") << QByteArray("data: a\xFF" "b\n\n")
                                                << QStringList{QStringLiteral("message|a\uFFFDb|")};
        QTest::newRow("JSON piece") << piece(QStringLiteral("[DONE]"))
                                    << QStringList{R"(message|{"data":"[DONE]","errno":200}|)"};
    }
    void parsing()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        QCOMPARE(parseInPieces(stream, {}), expected);
        // However the bytes are cut, the events are the same.
        for (qsizetype cut = 1; cut < stream.size(); ++cut)
            QCOMPARE(parseInPieces(stream, {cut}), expected);
        QList<qsizetype> everyByte;
        for (qsizetype cut = 1; cut < stream.size(); ++cut)
            everyByte.append(cut);
        QCOMPARE(parseInPieces(stream, everyByte), expected);
    }

    // A line longer than the bound, or an event whose data would grow beyond its bound, ends
    // the stream at the read that crosses it, however the stream is cut; up to the bounds all is
    // as usual.
    void bounds_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<qsizetype>("refusedBy"); // the stream must be refused once this much is fed
        const QByteArray filler(kLine, 'x');
        const auto dataLine = [&](qsizetype valueBytes) { return "data: " + filler.left(valueBytes) + "\n"; };
        QTest::newRow("line at the bound") << dataLine(kLine - 6) + "\n" << QStringList{"message|" + QString::number(kLine - 6)}
                                           << qsizetype(-1);
        QTest::newRow("line one over the bound") << dataLine(kLine - 5) + "\n" << QStringList{"over"} << kLine + 1;
        QTest::newRow("line without end") << "data: " + filler + filler << QStringList{"over"} << kLine + 1;
        QTest::newRow("comment without end") << ":" + filler + filler << QStringList{"over"} << kLine + 1;
        QTest::newRow("event name without end") << "event: " + filler + filler << QStringList{"over"} << kLine + 1;
        QTest::newRow("CR-ended line over the bound") << "data: " + filler + "\r\r" << QStringList{"over"} << kLine + 1;
        QTest::newRow("events before a line without end")
            << QByteArray("data: a\n\n: hi\ndata: ") + filler + filler << QStringList{"message|1", "comment|3", "over"} << kLine + 15;
        // Lines each within the bound, one event's data beyond it.
        const qsizetype lineValue = 1024 * 1024 - 1;
        const qsizetype linesAtBound = kData / (lineValue + 1); // value and its line feed
        QTest::newRow("data at the bound") << dataLine(lineValue).repeated(linesAtBound - 1) + dataLine(lineValue + 1) + "\n"
                                           << QStringList{"message|" + QString::number(kData)} << qsizetype(-1);
        // Refused with the line end of the line that crosses the bound.
        const QByteArray oneOver = dataLine(lineValue).repeated(linesAtBound - 1) + dataLine(lineValue + 2);
        QTest::newRow("data one over the bound") << oneOver + "\n" << QStringList{"over"} << oneOver.size();
        QTest::newRow("data lines without end") << dataLine(lineValue).repeated(2 * linesAtBound) << QStringList{"over"}
                                                << (linesAtBound + 1) * dataLine(lineValue).size();
        QTest::newRow("many events each within the bounds")
            << (dataLine(lineValue) + "\n").repeated(2 * linesAtBound)
            << QStringList(2 * linesAtBound, "message|" + QString::number(lineValue)) << qsizetype(-1);
    }
    void bounds()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        QFETCH(qsizetype, refusedBy);
        for (const qsizetype read : {stream.size(), qsizetype(64 * 1024), qsizetype(4093)}) {
            const BoundedOutcome outcome = parseBounded(stream, read);
            QCOMPARE(outcome.seen, expected);
            // No later than the read that holds the byte crossing the bound.
            if (refusedBy >= 0)
                QVERIFY2(outcome.fedWhenRefused <= std::min(stream.size(), refusedBy + read - 1),
                         qPrintable(QStringLiteral("refused only after %1 bytes").arg(outcome.fedWhenRefused)));
        }
    }

    // Streams that send without measure: each ends in a connection error, the client hangs up
    // (the server's writing ends), and nothing grows past the bounds meanwhile.
    void hostileServers_data()
    {
        QTest::addColumn<devserver::Reply>("reply");
        QTest::addColumn<QStringList>("expected");
        const auto flooding = [](QList<QByteArray> chunks, QByteArray pattern, qint64 bytes = -1, QByteArray tail = {}) {
            devserver::Reply reply;
            reply.events = chunks;
            reply.flood = devserver::Reply::Flood{pattern, bytes, tail};
            return reply;
        };
        QTest::newRow("an event that never ends") << flooding({"data: "}, "x") << QStringList{"opened", "error|0"};
        QTest::newRow("a huge line of non-JSON") << flooding({"data: "}, "not json ", 64 << 20, "\n\n")
                                                 << QStringList{"opened", "error|0"};
        QTest::newRow("a comment that never ends") << flooding({":"}, "x") << QStringList{"opened", "error|0"};
        QTest::newRow("data lines without a blank line") << flooding({}, "data: " + QByteArray(1000, 'x') + "\n")
                                                         << QStringList{"opened", "error|0"};
        QTest::newRow("pieces, then a line without end")
            << flooding({piece("a"), "data: "}, "x") << QStringList{"opened", R"(message|{"data":"a","errno":200}|)", "error|0"};
        devserver::Reply refused;
        refused.status = 500;
        refused.flood = devserver::Reply::Flood{};
        QTest::newRow("refused, with a body without end") << refused << QStringList{"error|500"};
    }
    void hostileServers()
    {
        QFETCH(devserver::Reply, reply);
        QFETCH(QStringList, expected);
        server.setReply(QStringLiteral("/sse"), reply);
        const int ended = server.finishedStreams();
        // Were anything kept without bound, the process would fail here rather than the machine.
        const HostileFiles::MemoryCeiling ceiling(qint64(512) << 20);
        Recorder recorder;
        kit::EventSource::Config config(&recorder, QUrl(server.url(QStringLiteral("/sse"))));
        config.connectionErrorHandler = [](const kit::EventSourceError&) { return kit::EventSource::ConnectionErrorAction::Proceed; };
        kit::EventSource source(config);
        source.start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), expected, waits::kReplyMs);
        // The server's writing ends only when the client hangs up.
        QTRY_COMPARE_WITH_TIMEOUT(server.finishedStreams(), ended + 1, waits::kReplyMs);
    }

    // A stream whose headers never end, or that declares a length that is no length: it fails
    // (at once when the length is read, within a second when the header keeps coming, at
    // the idle time-out when nothing comes) or is stopped, and its connection is closed as soon
    // as it ends, whatever the server goes on sending; over http and https alike.
    void hostileHeads_data()
    {
        QTest::addColumn<RawReplyServer::Scheme>("scheme");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("flood");
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<bool>("stopped"); // by its owner once the server has answered
        const QByteArray ok("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n");
        constexpr int kLong = 30'000;
        for (const auto& [scheme, suffix] :
             {std::pair{RawReplyServer::Scheme::Http, ""}, std::pair{RawReplyServer::Scheme::Https, ", https"}}) {
            const auto row = [suffix](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QString::fromLatin1(name) + QString::fromLatin1(suffix)));
            };
            row("length of twenty 9s") << scheme << ok + "Content-Length: 99999999999999999999\r\n\r\n" << QByteArray() << kLong << false;
            row("length not a number") << scheme << ok + "Content-Length: x\r\n\r\n" << QByteArray() << kLong << false;
            row("a header line without end") << scheme << ok + "X-Long: " << QByteArray("a") << kLong << false;
            row("header lines without end") << scheme << ok << QByteArray("X-A: b\r\n") << kLong << false;
            row("headers held, idle time-out") << scheme << ok << QByteArray() << 300 << false;
            row("a header line without end, stopped") << scheme << ok + "X-Long: " << QByteArray("a") << kLong << true;
        }
    }
    void hostileHeads()
    {
        QFETCH(RawReplyServer::Scheme, scheme);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, flood);
        QFETCH(int, idleMs);
        QFETCH(bool, stopped);
        RawReplyServer raw(head, flood, scheme);
        QVERIFY(raw.start());
        Recorder recorder;
        kit::EventSource::Config config(&recorder, QUrl(raw.url(QStringLiteral("/sse"))));
        config.idleTimeout = std::chrono::milliseconds(idleMs);
        config.connectionErrorHandler = [](const kit::EventSourceError&) { return kit::EventSource::ConnectionErrorAction::Proceed; };
        kit::EventSource source(config);
        source.start();
        if (stopped) {
            QTRY_COMPARE_WITH_TIMEOUT(raw.answered(), 1, waits::kReplyMs);
            source.stop();
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), QStringList{"error|0"}, waits::bound(5000));
        }
        QTRY_COMPARE_WITH_TIMEOUT(raw.hungUp(), 1, waits::bound(3000));
    }

    // Through a forward proxy a stream runs as directly, over http and https (through a CONNECT
    // tunnel, whose own reply is not the stream's); a proxy's refusal is told with its status.
    void throughAProxy_data()
    {
        QTest::addColumn<RawReplyServer::Scheme>("scheme");
        QTest::addColumn<ProxyKind>("proxy");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QByteArray>("tunnelOpened"); // empty: the proxy's own
        const QStringList streamed{"opened", "message|a|", "message|b|", "closed"};
        for (const auto& [scheme, name] : {std::pair{RawReplyServer::Scheme::Http, "http"}, std::pair{RawReplyServer::Scheme::Https, "https"}}) {
            QTest::addRow("%s, direct", name) << scheme << ProxyKind::None << streamed << QByteArray();
            QTest::addRow("%s, through a proxy", name) << scheme << ProxyKind::Open << streamed << QByteArray();
            QTest::addRow("%s, proxy refuses with 407", name) << scheme << ProxyKind::Refusing << QStringList{"error|407"} << QByteArray();
        }
        for (const char* length : {"99999999999", "none"}) {
            QTest::addRow("https, tunnel opened with a length of %s", length)
                << RawReplyServer::Scheme::Https << ProxyKind::Open << streamed
                << "HTTP/1.1 200 Connection established\r\nContent-Length: " + QByteArray(length) + "\r\n\r\n";
        }
    }
    void throughAProxy()
    {
        QFETCH(RawReplyServer::Scheme, scheme);
        QFETCH(ProxyKind, proxy);
        QFETCH(QStringList, calls);
        QFETCH(QByteArray, tunnelOpened);
        const QByteArray events("data: a\n\ndata: b\n\n");
        RawReplyServer raw("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
                               + QByteArray::number(events.size(), 16) + "\r\n" + events + "\r\n0\r\n\r\n",
                           QByteArray(), scheme);
        QVERIFY(raw.start());
        ConnectProxy forward(proxy == ProxyKind::Refusing);
        if (!tunnelOpened.isEmpty())
            forward.tunnelOpened = tunnelOpened;
        QVERIFY(forward.start());
        // Put back only once the stream's thread is gone (the source goes first): the environment
        // is not to change while another thread may read it.
        std::optional<ProxyEnvironment> environment;
        if (proxy != ProxyKind::None)
            environment.emplace(forward.url());
        Recorder recorder;
        kit::EventSource::Config config(&recorder, QUrl(raw.url(QStringLiteral("/sse"))));
        auto said = std::make_shared<QString>(); // written on the stream's thread before the call it precedes
        config.connectionErrorHandler = [said](const kit::EventSourceError& error) {
            *said = error.message;
            return kit::EventSource::ConnectionErrorAction::Proceed;
        };
        kit::EventSource source(config);
        source.start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), calls, waits::kReplyMs);
        QCOMPARE(forward.requests(), proxy == ProxyKind::None ? 0 : 1);
        if (proxy == ProxyKind::Refusing)
            QVERIFY2(said->contains(QStringLiteral("407 Proxy Authentication Required")), qPrintable(*said));
    }

    // A compressed stream is whole only when its compressed stream ended: one cut by a clean
    // close, or going on after its end, is a connection error before the close, whatever it held.
    // Every event that arrived whole is delivered first, as in a stream that is not compressed,
    // even when the failure comes in the same read (a stream cut right after its last event was
    // flushed, or one with bytes after its end). A gzip stream whose events are members of their
    // own (a server that writes a member per flush) is read whole.
    void compressedStreams_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<bool>("memberPerEvent");
        QTest::addColumn<QString>("tail"); // whole, half, unended, junk
        for (const QByteArray& coding : kContentCodings) {
            for (const char* tail : {"whole", "half", "unended", "junk"})
                QTest::addRow("%s, %s", coding.constData(), tail) << coding << false << QString::fromLatin1(tail);
        }
        QTest::newRow("gzip, a member per event") << QByteArray("gzip") << true << "whole";
        QTest::newRow("gzip, a member per event, cut") << QByteArray("gzip") << true << "half";
    }
    void compressedStreams()
    {
        QFETCH(QByteArray, coding);
        QFETCH(bool, memberPerEvent);
        QFETCH(QString, tail);
        constexpr int kEvents = 2000;
        QByteArray events;
        QByteArray members;
        for (int i = 0; i < kEvents; ++i) {
            const QByteArray event = "data: " + QByteArray::number(i) + " 你好🙂\n\n";
            events += event;
            if (memberPerEvent)
                members += compressed(event, coding);
        }
        QByteArray packed = memberPerEvent ? members : compressed(events, coding);
        if (tail == QLatin1String("half"))
            packed.chop(memberPerEvent ? 5 : packed.size() / 2);
        else if (tail == QLatin1String("unended"))
            packed = compressedWithoutEnd(events, coding);
        else if (tail == QLatin1String("junk"))
            packed += "junk after the end";
        RawReplyServer raw("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Encoding: " + coding + "\r\n\r\n"
                               + packed,
                           QByteArray());
        raw.closeWhenSent = true;
        QVERIFY(raw.start());
        Recorder recorder;
        kit::EventSource::Config config(&recorder, QUrl(raw.url(QStringLiteral("/sse"))));
        config.connectionErrorHandler = [](const kit::EventSourceError&) { return kit::EventSource::ConnectionErrorAction::Proceed; };
        kit::EventSource source(config);
        source.start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls().value(recorder.calls().size() - 1), QStringLiteral("closed"), waits::kReplyMs);
        const QStringList calls = recorder.calls();
        const bool failed = tail != QLatin1String("whole");
        QCOMPARE(calls.count(QStringLiteral("error|0")), failed ? 1 : 0);
        if (tail != QLatin1String("half")) {
            QCOMPARE(calls.count(), kEvents + (failed ? 3 : 2));
            QCOMPARE(calls.value(kEvents), QStringLiteral("message|%1 你好🙂|").arg(kEvents - 1));
        }
        QCOMPARE(calls.value(calls.size() - 2), failed ? QStringLiteral("error|0") : QStringLiteral("message|%1 你好🙂|").arg(kEvents - 1));
    }

    // Compressed streams that would decode to a gigabyte or so (each coding, chains, five zstd
    // stages, a stream going on after its end, padding that decodes to nothing): a line or an
    // event without end fails at the parser's bounds, or sooner with its reason, and the
    // connection is dropped; events without end go on until their owner deletes the stream, which
    // is gone at once. Meanwhile the process's memory stays bounded and the event loops turn (the
    // test's, and the stream's: a timer on its thread, and between two events where that thread
    // decodes); over http and https alike.
    void compressionBombs_data()
    {
        // A reason left empty: events without end, deleted by their owner.
        const QString overBound = QStringLiteral("went over its bound");
        QList<CompressionBomb> bombs = ::compressionBombs(overBound);
        for (const QByteArray& codings : {QByteArray("gzip"), QByteArray("gzip, zstd, gzip"), QByteArray("br")}) {
            bombs.append({"data lines without a blank line, " + codings, codings,
                          compressedFlood({}, "data: " + QByteArray(1000, 'x') + "\n", 256, codings), overBound});
            bombs.append({"events without end, " + codings, codings, compressedFlood({}, "data: x\n\n", 1024, codings), QString()});
        }
        addCompressionBombRows(bombs);
    }
    void compressionBombs()
    {
        QFETCH(QString, reason);
        const std::unique_ptr<RawReplyServer> raw = serveCompressionBomb("text/event-stream");
        QVERIFY(raw);
        DecodingCost cost;
        Counter counter;
        kit::EventSource::Config config(&counter, QUrl(raw->url(QStringLiteral("/sse"))));
        auto said = std::make_shared<QString>(); // written on the stream's thread before the call it precedes
        config.connectionErrorHandler = [said](const kit::EventSourceError& error) {
            *said = error.message;
            return kit::EventSource::ConnectionErrorAction::Proceed;
        };
        auto source = std::make_unique<kit::EventSource>(config);
        source->start();
        if (reason.isEmpty()) {
            // Several of br's hand-overs: most of a mebibyte of events.
            QTRY_VERIFY_WITH_TIMEOUT(counter.messages.load() >= 100000, waits::bound(20000));
            // Deleting waits for the stream's thread to end: what that takes, less what either
            // thread meanwhile waited for a processor.
            cost.endStallWatch();
            const ThreadClock here;
            const ThreadClock::Times before = here.now();
            const ThreadClock::Times streamBefore = ThreadClock(counter.streamThread.load()).now();
            QElapsedTimer clock;
            clock.start();
            source.reset();
            const qint64 elapsedNs = clock.nsecsElapsed();
            const qint64 tookMs = (elapsedNs - (here.now().waitedNs - before.waitedNs)
                                   - (counter.waitedAtEndNs.load() - streamBefore.waitedNs)) / 1000000;
            qInfo("deleted in %lld ms (%lld ms on the wall)", tookMs, elapsedNs / 1000000);
            QVERIFY2(tookMs < cost.stallBoundMs(), qPrintable(QString::number(tookMs) + " ms to delete"));
            QCOMPARE(counter.errors.load(), 0);
            // Events came without a stall of the stream's thread or of br's (a hand-over included).
            qInfo("events stopped for at most %lld ms", counter.longestProgressStallMs.load());
            QVERIFY2(counter.longestProgressStallMs.load() >= 0 && counter.longestProgressStallMs.load() < cost.stallBoundMs(),
                     qPrintable(QString::number(counter.longestProgressStallMs.load()) + " ms without an event"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(counter.errors.load(), 1, waits::bound(20000));
            QVERIFY2(said->contains(reason), qPrintable(*said));
            cost.endStallWatch();
            source.reset();
        }
        QTRY_COMPARE_WITH_TIMEOUT(raw->hungUp(), 1, waits::kReplyMs);
        qInfo("%s; the stream's thread stalled at most %lld ms", qPrintable(cost.figures()), counter.longestStallMs.load());
        QVERIFY2(counter.longestStallMs.load() >= 0 && counter.longestStallMs.load() < cost.stallBoundMs(),
                 qPrintable(QString::number(counter.longestStallMs.load()) + " ms on the stream's thread"));
        const QString over = cost.overBounds();
        QVERIFY2(over.isEmpty(), qPrintable(over));
    }

    // A bomb of events (256 MiB of them, undone over a second or more), then silence with the
    // connection held open: every event is delivered, undoing being data that moves, and the idle
    // time-out then fails the stream on time; over http and https alike.
    void idleTimeOutAfterABomb_data()
    {
        QTest::addColumn<RawReplyServer::Scheme>("scheme");
        QTest::addColumn<QByteArray>("codings");
        for (const auto& [scheme, suffix] :
             {std::pair{RawReplyServer::Scheme::Http, ""}, std::pair{RawReplyServer::Scheme::Https, ", https"}}) {
            for (const char* codings : {"gzip", "gzip, zstd, gzip"})
                QTest::addRow("%s%s", codings, suffix) << scheme << QByteArray(codings);
        }
    }
    void idleTimeOutAfterABomb()
    {
        QFETCH(RawReplyServer::Scheme, scheme);
        QFETCH(QByteArray, codings);
        constexpr qint64 kMebibytes = 256;
        // A slice of a chain can take longer than 300 ms in a sanitizer build on a busy machine.
        const int kIdleMs = waits::bound(300);
        const QByteArray event = "data: " + QByteArray(1016, 'x') + "\n\n"; // a KiB
        RawReplyServer raw("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Encoding: " + codings + "\r\n\r\n"
                               + compressedFlood({}, event, kMebibytes, codings),
                           QByteArray(), scheme);
        QVERIFY(raw.start());
        DecodingCost cost;
        Counter counter;
        kit::EventSource::Config config(&counter, QUrl(raw.url(QStringLiteral("/sse"))));
        config.idleTimeout = std::chrono::milliseconds(kIdleMs);
        auto said = std::make_shared<QString>();
        config.connectionErrorHandler = [said](const kit::EventSourceError& error) {
            *said = error.message;
            return kit::EventSource::ConnectionErrorAction::Proceed;
        };
        auto source = std::make_unique<kit::EventSource>(config);
        source->start();
        QTRY_COMPARE_WITH_TIMEOUT(counter.errors.load(), 1, waits::bound(60000));
        qInfo("%lld ms from the last event to the error", counter.quietBeforeErrorMs.load());
        QCOMPARE(counter.messages.load(), kMebibytes * 1024);
        QVERIFY2(said->contains(QStringLiteral("no data moved for %1 ms").arg(kIdleMs)), qPrintable(*said));
        QVERIFY2(counter.quietBeforeErrorMs.load() >= kIdleMs / 2 && counter.quietBeforeErrorMs.load() < kIdleMs + 2000,
                 qPrintable(QString::number(counter.quietBeforeErrorMs.load())));
        QTRY_COMPARE_WITH_TIMEOUT(raw.hungUp(), 1, waits::kReplyMs);
        cost.endStallWatch();
        source.reset();
        qInfo("%s; the stream's thread stalled at most %lld ms", qPrintable(cost.figures()), counter.longestStallMs.load());
        QVERIFY2(counter.longestStallMs.load() >= 0 && counter.longestStallMs.load() < cost.stallBoundMs(),
                 qPrintable(QString::number(counter.longestStallMs.load()) + " ms on the stream's thread"));
        const QString over = cost.overBounds();
        QVERIFY2(over.isEmpty(), qPrintable(over));
    }

    // With a name server that never answers: a stream stopped and deleted while its name is
    // looked up is gone at once, and one whose idle time-out comes first fails on time.
    void lookupThatNeverAnswers_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("stopped and deleted") << true;
        QTest::newRow("idle time-out") << false;
    }
    void lookupThatNeverAnswers()
    {
        QFETCH(bool, stopped);
        RUN_INSIDE_PRIVATE_NETWORK();
        PrivateNetwork::SilentNameServer nameServer;
        QVERIFY(nameServer.start());
        Recorder recorder;
        kit::EventSource::Config config(&recorder, QUrl(QStringLiteral("http://%1/sse").arg(QLatin1String(PrivateNetwork::kUnansweredHost))));
        config.idleTimeout = std::chrono::milliseconds(2000);
        config.connectionErrorHandler = [](const kit::EventSourceError&) { return kit::EventSource::ConnectionErrorAction::Proceed; };
        QElapsedTimer clock;
        clock.start();
        auto source = std::make_unique<kit::EventSource>(config);
        source->start();
        QTRY_VERIFY_WITH_TIMEOUT(nameServer.asked(), waits::kReplyMs);
        if (stopped) {
            clock.restart();
            source->stop();
            source.reset();
            QVERIFY2(clock.elapsed() < waits::bound(100), qPrintable(QString::number(clock.elapsed())));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), QStringList{"error|0"}, waits::bound(9000));
            QVERIFY2(clock.elapsed() < 2000 + waits::bound(500), qPrintable(QString::number(clock.elapsed())));
        }
    }

    // A notice may end its own exchange, delete the exchange's owner (and with it the transfers'
    // driver), or run a nested event loop that starts and finishes another exchange meanwhile:
    // no crash, and nothing is told of an exchange after it ended.
    void endingInsideANotice_data()
    {
        QTest::addColumn<int>("notice"); // 0 headers, 1 bytes, 2 finished
        QTest::addColumn<QString>("action");
        for (const auto& [notice, name] : {std::pair{0, "headers"}, std::pair{1, "bytes"}, std::pair{2, "finished"}}) {
            for (const char* action : {"delete the exchange", "delete the owner", "nested loop"})
                QTest::addRow("%s, %s", name, action) << notice << QString::fromLatin1(action);
        }
    }
    void endingInsideANotice()
    {
        QFETCH(int, notice);
        QFETCH(QString, action);
        RawReplyServer raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n0123456789", QByteArray());
        raw.closeWhenSent = true;
        QVERIFY(raw.start());
        kit::HttpRequest request;
        request.url = QUrl(raw.url(QStringLiteral("/a")));
        auto* owner = new QObject;
        std::unique_ptr<kit::HttpExchange> exchange;
        std::unique_ptr<kit::HttpExchange> second;
        bool secondFinished = false;
        int toldAfter = 0; // the exchange's notices once it (or its owner) is gone
        bool acted = false;
        bool gone = false;
        const auto act = [&] {
            if (std::exchange(acted, true)) {
                toldAfter += gone;
                return;
            }
            if (action == QLatin1String("delete the owner")) {
                delete std::exchange(owner, nullptr);
                gone = true;
                return;
            }
            if (action == QLatin1String("nested loop")) {
                QEventLoop loop;
                kit::HttpExchange::Notices others;
                others.finished = [&] {
                    secondFinished = true;
                    loop.quit();
                };
                second = kit::NetworkBackend::shared()->start(owner, request, std::chrono::seconds(5), others);
                QTimer::singleShot(5000, &loop, &QEventLoop::quit); // a bound on a failure, not a wait
                loop.exec();
            }
            exchange.reset();
            gone = true;
        };
        kit::HttpExchange::Notices notices;
        notices.headersArrived = [&] { notice == 0 ? act() : void(toldAfter += gone); };
        notices.bytesArrived = [&] { notice == 1 ? act() : void(toldAfter += gone); };
        notices.finished = [&] { notice == 2 ? act() : void(toldAfter += gone); };
        exchange = kit::NetworkBackend::shared()->start(owner, request, std::chrono::seconds(5), notices);
        QTRY_VERIFY_WITH_TIMEOUT(acted, waits::kReplyMs);
        if (action == QLatin1String("nested loop"))
            QVERIFY(secondFinished);
        QTRY_VERIFY_WITH_TIMEOUT(raw.hungUp() >= 1, waits::kReplyMs);
        exchange.reset();
        second.reset();
        delete owner;
        QCOMPARE(toldAfter, 0);
    }

    void streamFromServer()
    {
        // Chunks cut inside a UTF-8 character and inside a CRLF.
        const QByteArray whole = QByteArray(": hi\r\nevent: piece\r\ndata: 你好\r\n\r\n") + piece(QStringLiteral("ok"));
        const qsizetype inChar = whole.indexOf("你") + 1;
        const qsizetype inCrLf = whole.indexOf("\r\n\r\n") + 1;
        devserver::Reply reply;
        reply.events = QList<QByteArray>{whole.left(inChar), whole.mid(inChar, inCrLf - inChar), whole.mid(inCrLf)};
        reply.eventIntervalMs = 20;
        server.setReply(QStringLiteral("/sse"), reply);
        Recorder recorder;
        kit::EventSource source({&recorder, QUrl(server.url(QStringLiteral("/sse")))});
        source.start();
        const QStringList expected{"opened", "comment| hi", "piece|你好|", R"(message|{"data":"ok","errno":200}|)",
                                   "closed"};
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), expected, waits::kReplyMs);
        QVERIFY(!recorder.sawMainThread());
        QCOMPARE(server.requests(QStringLiteral("/sse")).first().method, QStringLiteral("GET"));
    }

    void translatorStream()
    {
        // The streaming back end's own route: login, then a POST with the identifier.
        std::optional<kit::HttpReply> login;
        kit::HttpRequest loginRequest;
        loginRequest.url = QUrl(server.url(QStringLiteral("/user/login")));
        loginRequest.method = "POST";
        kit::HttpClient::shared().send(loginRequest, [&login](const kit::HttpReply& reply) { login = reply; });
        QTRY_VERIFY_WITH_TIMEOUT(login.has_value(), waits::kReplyMs);
        const QString uuid = QJsonDocument::fromJson(login->data.value_or(QByteArray()))
                                 .object().value("data").toObject().value("uuid").toString();
        QVERIFY(!uuid.isEmpty());

        Recorder recorder;
        kit::EventSource::Config config(&recorder, QUrl(server.url(QStringLiteral("/chat/streaming_completion/translator"))));
        config.method = "POST";
        config.headers = {{"Accept", "text/event-stream"}, {"Content-Type", "application/json"}, {"Authorization", uuid.toUtf8()}};
        config.body = R"({"content":"good morning","lang":"英语"})";
        kit::EventSource source(config);
        source.start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls().value(recorder.calls().size() - 1), QStringLiteral("closed"), waits::kReplyMs);

        QString joined;
        for (const QString& call : recorder.calls()) {
            if (!call.startsWith(QLatin1String("message|")))
                continue;
            const QJsonObject event = QJsonDocument::fromJson(call.section('|', 1, 1).toUtf8()).object();
            QCOMPARE(event.value("errno").toInt(), 200);
            joined += event.value("data").toString();
        }
        QCOMPARE(joined, devserver::DevServer::translation("good morning", "英语") + "[DONE]");
        const devserver::RecordedRequest sent = server.requests(QStringLiteral("/chat/streaming_completion/translator")).first();
        QCOMPARE(sent.method, QStringLiteral("POST"));
        QCOMPARE(sent.header("Authorization"), uuid.toUtf8());
        QCOMPARE(sent.header("Accept"), QByteArray("text/event-stream"));
        QCOMPARE(sent.json.toObject().value("lang").toString(), QStringLiteral("英语"));
    }

    void connectionErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("shutDown");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("401, shut down") << 401 << true << QStringList{};
        QTest::newRow("500, proceed") << 500 << false << QStringList{"error|500"};
        QTest::newRow("404, proceed") << 404 << false << QStringList{"error|404"};
    }
    void connectionErrors()
    {
        QFETCH(int, status);
        QFETCH(bool, shutDown);
        QFETCH(QStringList, expected);
        server.setReply(QStringLiteral("/sse"), {status, QByteArray(R"({"errno":401})")});
        Recorder recorder;
        std::atomic<int> handled{0};
        std::atomic<int> seenStatus{-1};
        kit::EventSource::Config config(&recorder, QUrl(server.url(QStringLiteral("/sse"))));
        config.connectionErrorHandler = [&](const kit::EventSourceError& error) {
            ++handled;
            seenStatus = error.statusCode;
            return shutDown ? kit::EventSource::ConnectionErrorAction::ShutDown
                            : kit::EventSource::ConnectionErrorAction::Proceed;
        };
        kit::EventSource source(config);
        source.start();
        QTRY_COMPARE_WITH_TIMEOUT(handled.load(), 1, waits::kReplyMs);
        QCOMPARE(seenStatus.load(), status);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), expected, waits::kReplyMs);
        source.stop();
        QCOMPARE(handled.load(), 1);
        QCOMPARE(server.requests(QStringLiteral("/sse")).size(), 1); // never retried
    }

    // A stream cut off after it opened is a connection error, told before the close; a handler
    // that shuts down hears no close at all. Only a clean end of the response is a close alone.
    void endsOfAnOpenStream_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("shutDown");
        QTest::addColumn<QStringList>("expected"); // after the opening and the two pieces
        QTest::newRow("clean end") << "clean" << true << QStringList{"closed"};
        QTest::newRow("dropped, shut down") << "dropped" << true << QStringList{};
        QTest::newRow("dropped, proceed") << "dropped" << false << QStringList{"error|0", "closed"};
        // Chunked, then reset between chunks: no clean end either.
        QTest::newRow("reset, shut down") << "reset" << true << QStringList{};
        QTest::newRow("reset, proceed") << "reset" << false << QStringList{"error|0", "closed"};
        QTest::newRow("idle time-out, shut down") << "idle" << true << QStringList{};
    }
    void endsOfAnOpenStream()
    {
        QFETCH(QString, end);
        QFETCH(bool, shutDown);
        QFETCH(QStringList, expected);
        devserver::Reply reply;
        reply.events = QList<QByteArray>{piece("a"), piece("b")};
        reply.dropConnection = end == QLatin1String("dropped");
        reply.resetConnection = end == QLatin1String("reset");
        reply.holdOpen = end == QLatin1String("idle");
        server.setReply(QStringLiteral("/sse"), reply);
        Recorder recorder;
        std::atomic<int> handled{0};
        kit::EventSource::Config config(&recorder, QUrl(server.url(QStringLiteral("/sse"))));
        config.idleTimeout = std::chrono::milliseconds(300);
        config.connectionErrorHandler = [&](const kit::EventSourceError&) {
            ++handled;
            return shutDown ? kit::EventSource::ConnectionErrorAction::ShutDown
                            : kit::EventSource::ConnectionErrorAction::Proceed;
        };
        kit::EventSource source(config);
        source.start();
        const QStringList opened{"opened", R"(message|{"data":"a","errno":200}|)", R"(message|{"data":"b","errno":200}|)"};
        QTRY_COMPARE_WITH_TIMEOUT(handled.load(), end == QLatin1String("clean") ? 0 : 1, waits::bound(10000));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), opened + expected, waits::kReplyMs);
        QCOMPARE(handled.load(), end == QLatin1String("clean") ? 0 : 1);
    }

    // A stream that cannot start fails with status 0 and reports nothing else: nothing listens,
    // or a header would end its line early for some server (never sent).
    void failsBeforeOpening_data()
    {
        QTest::addColumn<QByteArray>("authorization"); // empty: nothing listening
        QTest::newRow("nothing listening") << QByteArray();
        QTest::newRow("line break in a header") << QByteArray("abc\r\nX-Evil: 1");
        QTest::newRow("NEL in a header") << QByteArray("abc\u0085X-Evil: 1");
        QTest::newRow("U+009B in a header") << QByteArray("abc\u009b1");
        QTest::newRow("line separator in a header") << QByteArray("abc\u2028X-Evil: 1");
        QTest::newRow("byte 0x85 in a header") << QByteArray("abc\x85X-Evil: 1");
    }
    void failsBeforeOpening()
    {
        QFETCH(QByteArray, authorization);
        const bool lineBreak = !authorization.isEmpty();
        server.setReply(QStringLiteral("/sse"), {200, piece("a")});
        Recorder recorder;
        std::atomic<int> seenStatus{-1};
        kit::EventSource::Config config(
            &recorder, QUrl(lineBreak ? server.url(QStringLiteral("/sse")) : QStringLiteral("http://127.0.0.1:1/sse")));
        if (lineBreak)
            config.headers = {{"Authorization", authorization}};
        config.connectionErrorHandler = [&](const kit::EventSourceError& error) {
            seenStatus = error.statusCode;
            return kit::EventSource::ConnectionErrorAction::ShutDown;
        };
        kit::EventSource source(config);
        source.start();
        QTRY_COMPARE_WITH_TIMEOUT(seenStatus.load(), 0, waits::kReplyMs);
        QVERIFY(recorder.calls().isEmpty());
        QCOMPARE(server.requests(QStringLiteral("/sse")).size(), 0);
    }

    void nothingAfterStop()
    {
        devserver::Reply reply;
        QList<QByteArray> chunks;
        for (int i = 0; i < 40; ++i)
            chunks.append(piece(QString::number(i)));
        reply.events = chunks;
        reply.eventIntervalMs = 15;
        server.setReply(QStringLiteral("/sse"), reply);
        Recorder recorder;
        std::atomic<int> errors{0};
        kit::EventSource::Config config(&recorder, QUrl(server.url(QStringLiteral("/sse"))));
        config.connectionErrorHandler = [&](const kit::EventSourceError&) {
            ++errors;
            return kit::EventSource::ConnectionErrorAction::Proceed;
        };
        kit::EventSource source(config);
        source.start();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.calls().size() >= 3, waits::kReplyMs);
        source.stop();
        const QStringList atStop = recorder.calls();
        source.stop(); // idempotent
        std::thread other([&source] { source.stop(); });
        other.join();
        // The stream would have gone on for another half second.
        QTest::qWait(150);
        QCOMPARE(recorder.calls(), atStop);
        QCOMPARE(errors.load(), 0);
    }

    void stopFromACallback()
    {
        devserver::Reply reply;
        reply.events = QList<QByteArray>{piece("a"), piece("b"), piece("c")};
        server.setReply(QStringLiteral("/sse"), reply);
        struct Stopper final : kit::EventHandler {
            void onMessage(const QString&, const kit::MessageEvent&) override
            {
                ++messages;
                source->stop();
            }
            kit::EventSource* source = nullptr;
            std::atomic<int> messages{0};
        } stopper;
        kit::EventSource source({&stopper, QUrl(server.url(QStringLiteral("/sse")))});
        stopper.source = &source;
        source.start();
        QTRY_COMPARE_WITH_TIMEOUT(stopper.messages.load(), 1, waits::kReplyMs);
        QTest::qWait(50);
        QCOMPARE(stopper.messages.load(), 1);
    }

private:
    devserver::DevServer server;
};

QTEST_GUILESS_MAIN(EventSourceTest)
#include "tst_eventsource.moc"
