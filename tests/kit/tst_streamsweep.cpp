#include "kit/net/EventSource.h"
#include "kit/net/EventStreamParser.h"
#include "support/Compressed.h"
#include "support/ReferenceDecoding.h"
#include "support/ScriptedReplyServer.h"
#include "support/StreamRecorder.h"
#include "support/WaitBounds.h"

#include <QtTest>

#include <memory>

namespace {

// How a reply's body ends once the part of it that is sent has gone out.
enum class Ending {
    Closed,          // no length, a clean close
    LengthWhole,     // a Content-Length of what is sent
    LengthShort,     // the Content-Length of the whole body, closed before it
    ChunkedEnded,    // chunked, with its last chunk
    ChunkedUnended,  // chunked, closed without its last chunk
    Reset,           // no length, then a reset
    JunkInTheWrite,  // no length, junk in the same write as the last bytes, a clean close
    JunkInAChunk,    // chunked, junk inside the chunk that holds the last bytes, then its last chunk
    LastByteAlone,   // a Content-Length of what is sent, its last byte sent alone after a pause
};

const QList<std::pair<Ending, const char*>> kEndings{
    {Ending::Closed, "closed"},
    {Ending::LengthWhole, "its length"},
    {Ending::LengthShort, "a short length"},
    {Ending::ChunkedEnded, "chunked"},
    {Ending::ChunkedUnended, "chunked without its last chunk"},
    {Ending::Reset, "reset"},
    {Ending::JunkInTheWrite, "junk in the same write"},
    {Ending::JunkInAChunk, "junk inside a chunk"},
    {Ending::LastByteAlone, "the last byte alone"},
};

// Events that are flushed one by one: each decodes whole as soon as its bytes are in.
const QList<QByteArray> kPieces{"data: one\n\n", ": note\n", "data: two\ndata: 2b\n\n", "id: 3\nevent: third\ndata: 你好\n\n",
                                "data: last\n\n"};
const QByteArray kJunk("junk after the bytes");
// Long enough for the client to have read what came before.
constexpr int kAlonePauseMs = 20;
// Streams run at once (a row's cuts, a few batches at most): each has a thread and a connection of
// its own.
constexpr int kParallel = 80;

QByteArray chunk(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QByteArray() : QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

struct Case {
    ScriptedReplyServer::Script script;
    QByteArray arrived;    // the body's bytes as sent
    bool framedWhole = true; // the HTTP framing ended as it should
};

Case makeCase(Ending ending, const QByteArray& codings, const QByteArray& body, qsizetype cut)
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Encoding: " + codings + "\r\n";
    const QByteArray sent = body.left(cut);
    const QByteArray chunked("Transfer-Encoding: chunked\r\n\r\n");
    const auto length = [&head](qsizetype bytes) { return head + "Content-Length: " + QByteArray::number(bytes) + "\r\n\r\n"; };
    Case made;
    made.arrived = sent;
    auto& writes = made.script.writes;
    switch (ending) {
    case Ending::Closed:
        writes = {{head + "\r\n" + sent}};
        break;
    case Ending::LengthWhole:
        writes = {{length(cut) + sent}};
        break;
    case Ending::LengthShort:
        writes = {{length(body.size()) + sent}};
        made.framedWhole = false;
        break;
    case Ending::ChunkedEnded:
        writes = {{head + chunked + chunk(sent) + "0\r\n\r\n"}};
        break;
    case Ending::ChunkedUnended:
        writes = {{head + chunked + chunk(sent)}};
        made.framedWhole = false;
        break;
    case Ending::Reset:
        writes = {{head + "\r\n" + sent}};
        made.script.end = ScriptedReplyServer::End::Reset;
        made.framedWhole = false;
        break;
    case Ending::JunkInTheWrite:
        made.arrived += kJunk;
        writes = {{head + "\r\n" + made.arrived}};
        break;
    case Ending::JunkInAChunk:
        made.arrived += kJunk;
        writes = {{head + chunked + chunk(made.arrived) + "0\r\n\r\n"}};
        break;
    case Ending::LastByteAlone:
        writes = {{length(cut) + sent.chopped(1)}, {sent.right(1), kAlonePauseMs}};
        break;
    }
    return made;
}

// What a stream must report of a body that arrived so: the opening, every whole event of what the
// libraries decode of it, in order, then the error unless the body came whole, then the close.
QStringList expectedCalls(const Case& made, const QByteArray& codings, bool rawDeflate)
{
    const ReferenceDecoding reference(made.arrived, codings, rawDeflate);
    QStringList calls{QStringLiteral("opened")};
    kit::EventStreamParser parser(
        [&calls](const QString& type, const kit::MessageEvent& event) { calls.append(StreamRecorder::message(type, event)); },
        [&calls](const QString& comment) { calls.append(QStringLiteral("comment|") + comment); });
    (void)parser.parse(reference.decoded);
    if (!made.framedWhole || reference.state != ReferenceDecoding::State::Whole)
        calls.append(QStringLiteral("error|0"));
    calls.append(QStringLiteral("closed"));
    return calls;
}

// A failure said in this client's own words (none of libcurl's texts).
bool ownWords(const QString& message)
{
    for (const char* phrase : {"compressed body", "declared length", "last chunk", "connection was reset", "chunked body"}) {
        if (message.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

struct Run {
    StreamRecorder recorder;
    std::shared_ptr<QString> said = std::make_shared<QString>();
    std::unique_ptr<kit::EventSource> source;
};

} // namespace

Q_DECLARE_METATYPE(Ending)

class StreamSweepTest final : public QObject {
    Q_OBJECT
private slots:
    // Each coding and a few chains, sent whole or cut at every byte and ended each way above: a
    // stream delivers exactly the whole events the coding libraries themselves decode of what
    // arrived, in order, none twice, none half, none invented, and then fails in its own words
    // unless what arrived is a whole body (a br stream whose last byte came alone included).
    void everyCutAndEnding_data()
    {
        QTest::addColumn<QByteArray>("codings");
        QTest::addColumn<bool>("rawDeflate");
        QTest::addColumn<Ending>("ending");
        const QList<std::pair<QByteArray, bool>> codings{
            {"gzip", false}, {"deflate", false}, {"deflate", true}, {"br", false}, {"zstd", false},
            {"gzip, br", false}, {"br, zstd", false}, {"deflate, zstd, gzip", false},
        };
        for (const auto& [coding, raw] : codings) {
            for (const auto& [ending, name] : kEndings)
                QTest::addRow("%s%s, %s", coding.constData(), raw ? " (bare)" : "", name) << coding << raw << ending;
        }
    }
    void everyCutAndEnding()
    {
        QFETCH(QByteArray, codings);
        QFETCH(bool, rawDeflate);
        QFETCH(Ending, ending);
        const QByteArray body = compressedInFlushes(kPieces, codings, rawDeflate);
        QVERIFY(!body.isEmpty());
        QList<qsizetype> cuts;
        for (qsizetype cut = ending == Ending::LastByteAlone ? 1 : 0; cut <= body.size(); ++cut) {
            if (!(ending == Ending::LengthShort && cut == body.size()))
                cuts.append(cut);
        }
        QList<Case> cases;
        QList<ScriptedReplyServer::Script> scripts;
        for (const qsizetype cut : cuts) {
            cases.append(makeCase(ending, codings, body, cut));
            scripts.append(cases.last().script);
        }
        ScriptedReplyServer server(scripts);
        QVERIFY(server.start());
        QStringList wrong;
        for (qsizetype first = 0; first < cases.size(); first += kParallel) {
            std::vector<std::unique_ptr<Run>> runs;
            for (qsizetype i = first; i < std::min(first + kParallel, cases.size()); ++i) {
                auto run = std::make_unique<Run>();
                kit::EventSource::Config config(&run->recorder, QUrl(server.url(int(i))));
                config.connectionErrorHandler = [said = run->said](const kit::EventSourceError& error) {
                    *said = error.message;
                    return kit::EventSource::ConnectionErrorAction::Proceed;
                };
                run->source = std::make_unique<kit::EventSource>(config);
                run->source->start();
                runs.push_back(std::move(run));
            }
            const auto allClosed = [&runs] {
                return std::all_of(runs.cbegin(), runs.cend(),
                                   [](const auto& run) { return run->recorder.calls().endsWith(QStringLiteral("closed")); });
            };
            QTest::qWaitFor(allClosed, waits::kReplyMs);
            if (!allClosed()) {
                QStringList open;
                for (std::size_t j = 0; j < runs.size(); ++j) {
                    if (!runs[j]->recorder.calls().endsWith(QStringLiteral("closed")))
                        open.append(QStringLiteral("cut at %1: %2").arg(cuts[first + qsizetype(j)]).arg(runs[j]->recorder.calls().join(QLatin1Char(' '))));
                }
                QFAIL(qPrintable(QStringLiteral("not closed within %1 ms:\n").arg(waits::kReplyMs) + open.join(QLatin1Char('\n'))));
            }
            for (std::size_t j = 0; j < runs.size(); ++j) {
                const qsizetype i = first + qsizetype(j);
                runs[j]->source.reset(); // its thread is gone: what it wrote is read safely
                const QStringList calls = runs[j]->recorder.calls();
                const QStringList expected = expectedCalls(cases[i], codings, rawDeflate);
                const bool failed = calls.contains(QStringLiteral("error|0"));
                if (calls != expected || (failed && !ownWords(*runs[j]->said))) {
                    wrong.append(QStringLiteral("cut at %1 of %2: got %3 (%4), expected %5")
                                     .arg(cuts[i]).arg(body.size())
                                     .arg(calls.join(QLatin1Char(' ')), *runs[j]->said, expected.join(QLatin1Char(' '))));
                }
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 of %2 cases:\n").arg(wrong.size()).arg(cases.size())
                                             + wrong.mid(0, 5).join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(StreamSweepTest)
#include "tst_streamsweep.moc"
