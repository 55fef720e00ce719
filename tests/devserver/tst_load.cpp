// The devserver under load on loopback: many clients at once, bodies far over the limit, clients
// that trickle, and restarts over a damaged store. Bounded in requests and time; it ends by itself.
#include "Wire.h"

#include "support/PeakMemory.h"
#include "tools/devserver/DevServer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <set>

using devserver::DevServer;

namespace {

constexpr int kRegistrars = 8;
constexpr int kRegistrationsEach = 40;
constexpr int kSenders = 4;
constexpr int kBodiesEach = 4;
constexpr size_t kOversizedBody = 16u << 20;
constexpr int kTricklers = 8;

// Sanitizers keep shadow memory of their own: there the figure would measure them, not the server.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryIsTheServers = false;
#elif defined(__has_feature)
constexpr bool kMemoryIsTheServers = !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer);
#else
constexpr bool kMemoryIsTheServers = true;
#endif

DevServer::Settings loadSettings(const QString& folder)
{
    DevServer::Settings settings;
    settings.dataDirectory = folder;
    settings.maxBodyBytes = 256 * 1024;
    settings.workers = 4;
    settings.readDeadlineMs = 500;
    settings.recordRequests = false;
    return settings;
}

// Registers count users, one connection each; the ids given, 0 for a refusal.
std::vector<qint64> registerUsers(int port, int count)
{
    // A long field, so that the journal outgrows its snapshot and is folded while requests go on.
    const QJsonObject body = wire::registration(QString(200, QLatin1Char('7')));
    std::vector<qint64> ids;
    for (int i = 0; i < count; ++i) {
        const httplib::Result result = wire::post(port, "/api/insertUser", body);
        if (!result)
            qWarning("registration failed: %s", httplib::to_string(result.error()).c_str());
        ids.push_back(wire::registeredId(result));
    }
    return ids;
}

std::vector<qint64> registerInParallel(int port, int clients, int each)
{
    std::vector<std::future<std::vector<qint64>>> running;
    for (int i = 0; i < clients; ++i)
        running.push_back(std::async(std::launch::async, registerUsers, port, each));
    std::vector<qint64> ids;
    for (auto& client : running) {
        const std::vector<qint64> given = client.get();
        ids.insert(ids.end(), given.begin(), given.end());
    }
    return ids;
}

// Sends bodies alternately far over and just at the limit, streamed from one small buffer;
// the statuses of the answers, 0 when there was none.
std::vector<int> sendBodies(int port, size_t limit)
{
    static const std::string chunk(64 * 1024, 'z');
    std::vector<int> statuses;
    for (int i = 0; i < kBodiesEach; ++i) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(std::chrono::seconds(5));
        client.set_write_timeout(std::chrono::seconds(5));
        const size_t length = i % 2 == 0 ? kOversizedBody : limit;
        const httplib::Result result = client.Post(
            "/echo", length,
            [](size_t, size_t length, httplib::DataSink& sink) {
                return sink.write(chunk.data(), std::min(length, chunk.size()));
            },
            "application/octet-stream");
        if (!result)
            qWarning("a body of %zu bytes got no answer: %s", length, httplib::to_string(result.error()).c_str());
        statuses.push_back(result ? result->status : 0);
    }
    return statuses;
}

void expectDistinct(const std::vector<qint64>& ids, size_t count)
{
    QCOMPARE(ids.size(), count);
    QVERIFY(std::find(ids.begin(), ids.end(), 0) == ids.end());
    QCOMPARE(std::set<qint64>(ids.begin(), ids.end()).size(), count);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::Truncate)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | mode));
    file.write(bytes);
}

} // namespace

class LoadTest final : public QObject {
    Q_OBJECT
private slots:
    // Registrations, oversized bodies and trickling clients all at once: every registration gets
    // its own id, every body its answer, and memory stays far below what was sent.
    void mixedTraffic()
    {
        QTemporaryDir data;
        const DevServer::Settings settings = loadSettings(data.path());
        DevServer server(settings);
        QVERIFY(server.start());
        server.setReply(QStringLiteral("/echo"), {200, "{}"});
        const PeakMemory peak;

        wire::Trickles trickles;
        std::vector<std::thread> slow;
        for (int i = 0; i < kTricklers; ++i)
            slow.emplace_back(wire::trickle, server.port(), std::ref(trickles), std::chrono::milliseconds(50),
                              std::chrono::seconds(3));
        std::vector<std::future<std::vector<int>>> senders;
        for (int i = 0; i < kSenders; ++i)
            senders.push_back(std::async(std::launch::async, sendBodies, server.port(), size_t(settings.maxBodyBytes)));
        const std::vector<qint64> ids = registerInParallel(server.port(), kRegistrars, kRegistrationsEach);
        std::vector<int> statuses;
        for (auto& sender : senders) {
            const std::vector<int> answered = sender.get();
            statuses.insert(statuses.end(), answered.begin(), answered.end());
        }
        trickles.stop = true;
        for (std::thread& thread : slow)
            thread.join();

        const qint64 grownMiB = peak.grownBytes() >> 20;
        const qint64 sentMiB = qint64(kSenders * kBodiesEach / 2 * kOversizedBody >> 20);
        qInfo("memory grew %lld MiB for %lld MiB of refused bodies", grownMiB, sentMiB);
        QVERIFY2(!kMemoryIsTheServers || grownMiB < sentMiB / 3, qPrintable(QStringLiteral("grew %1 MiB for %2 MiB sent").arg(grownMiB).arg(sentMiB)));
        expectDistinct(ids, kRegistrars * kRegistrationsEach);
        QVERIFY(QFile::exists(data.filePath(QStringLiteral("users.json")))); // folded while serving
        QCOMPARE(int(std::count(statuses.begin(), statuses.end(), 413)), kSenders * kBodiesEach / 2);
        QCOMPARE(int(std::count(statuses.begin(), statuses.end(), 200)), kSenders * kBodiesEach / 2);
        QCOMPARE(trickles.cutOff.load(), kTricklers);
        QVERIFY(server.requests().isEmpty());
    }

    // Rounds of parallel registrations with a restart between them, over a journal cut off
    // mid-line and over a damaged snapshot: no id is ever given twice.
    void restartsNeverRepeatAnId()
    {
        QTemporaryDir data;
        const QString snapshot = data.filePath(QStringLiteral("users.json"));
        const QString journal = data.filePath(QStringLiteral("users.journal"));
        std::vector<qint64> ids;
        const auto round = [&] {
            DevServer server(loadSettings(data.path()));
            if (!server.start())
                return false;
            const std::vector<qint64> given = registerInParallel(server.port(), 4, 25);
            ids.insert(ids.end(), given.begin(), given.end());
            return true;
        };

        QVERIFY(round());
        writeFile(journal, "{\"user\":{\"id\":", QIODevice::Append); // stopped mid-write
        QVERIFY(round());
        const QByteArray good = readFile(snapshot);
        QVERIFY(good.size() > 1000);
        writeFile(snapshot, good.left(good.size() / 2));
        const QByteArray journalBefore = readFile(journal);
        {
            DevServer server(loadSettings(data.path()));
            QVERIFY(!server.start());
            QCOMPARE(readFile(snapshot), good.left(good.size() / 2));
            QCOMPARE(readFile(journal), journalBefore);
        }
        writeFile(snapshot, good); // put right by hand
        QVERIFY(round());
        QVERIFY(round());

        expectDistinct(ids, 4 * 100);
        QCOMPARE(*std::max_element(ids.begin(), ids.end()), qint64(400));
    }
};

QTEST_GUILESS_MAIN(LoadTest)
#include "tst_load.moc"
