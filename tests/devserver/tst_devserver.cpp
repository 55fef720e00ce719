// The devserver holds like a real service: odd but valid requests are answered, oversized ones are
// refused, the user store survives restarts and damage without giving an id twice.
#include "Wire.h"

#include "support/WaitBounds.h"
#include "tools/devserver/DevServer.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using devserver::DevServer;

namespace {

// The path that bodyFraming and requestLog script with setReply and then read back through
// requests().
const auto kEcho = QStringLiteral("/echo");
const auto kInsertUser = std::string("/api/insertUser");

// A file that cannot be opened reads as empty, so a missing journal compares equal to an empty
// QByteArray.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate replaces any earlier contents, so a test can seed a store with exact bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Default settings except the data folder, which each test points at its own temporary directory.
DevServer::Settings storedIn(const QString& folder)
{
    DevServer::Settings settings;
    settings.dataDirectory = folder;
    return settings;
}

} // namespace

class DevServerTest final : public QObject {
    Q_OBJECT
private slots:
    // The limit is 1024 bytes, matching the maxBodyBytes set in bodyFraming.
    void bodyFraming_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray head = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        const QByteArray limit(1024, 'a');
        // With neither a length nor chunking, the body is empty and the request is still answered.
        QTest::newRow("no length and no body") << head + "\r\n" << 200 << QByteArray();
        QTest::newRow("length 0") << head + "Content-Length: 0\r\n\r\n" << 200 << QByteArray();
        QTest::newRow("empty chunked") << head + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" << 200 << QByteArray();
        QTest::newRow("at the limit") << head + "Content-Length: 1024\r\n\r\n" + limit << 200 << limit;
        // Two chunks of 0x200 = 512 bytes each add up to exactly the 1024-byte limit.
        QTest::newRow("chunked at the limit")
            << head + "Transfer-Encoding: chunked\r\n\r\n200\r\n" + limit.left(512) + "\r\n200\r\n" + limit.left(512)
                + "\r\n0\r\n\r\n"
            << 200 << limit;
        // 1025 bytes is refused with 413 and is never recorded.
        QTest::newRow("one byte over") << head + "Content-Length: 1025\r\n\r\n" + limit + "a" << 413 << QByteArray();
        // Only the headers are sent: the answer must not wait for the 100 MB.
        QTest::newRow("declared 100 MB") << head + "Content-Length: 104857600\r\n\r\nabc" << 413 << QByteArray();
        // 0x400 = 1024 bytes plus one more chunk of 1 byte gives 1025, one over the limit.
        QTest::newRow("chunked over")
            << head + "Transfer-Encoding: chunked\r\n\r\n400\r\n" + limit + "\r\n1\r\na\r\n0\r\n\r\n" << 413
            << QByteArray();
        // 2000 headers of about 1000 bytes each make roughly 2 MB of header block, which must end
        // in 400.
        QByteArray endlessHeaders = head;
        for (int i = 0; i < 2000; ++i)
            endlessHeaders += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(1000, 'h') + "\r\n";
        QTest::newRow("headers without end") << endlessHeaders + "\r\n" << 400 << QByteArray();
        // A length that does not parse as a number is a framing error (400), not a size error.
        QTest::newRow("length not a number") << head + "Content-Length: 12x\r\n\r\n" << 400 << QByteArray();
    }
    void bodyFraming()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        DevServer::Settings settings;
        settings.maxBodyBytes = 1024;
        DevServer server(settings);
        QVERIFY(server.start());
        server.setReply(kEcho, {200, "{}"});

        // exchange reads until the server closes or 3 seconds pass, so a response that never comes
        // shows up as status 0.
        const QByteArray response = wire::exchange(server.port(), request);
        QCOMPARE(wire::statusOf(response), status);
        const QList<devserver::RecordedRequest> sent = server.requests(kEcho);
        // Refused requests never reach the recorded list. Only a 200 is recorded, once, with the
        // exact body.
        QCOMPARE(sent.size(), status == 200 ? 1 : 0);
        if (status == 200)
            QCOMPARE(sent.first().body, body);
    }

    void storedFieldLimits_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("status");
        QTest::newRow("phone at the limit") << "/api/insertUser" << "phone" << 64 << 200;
        QTest::newRow("phone over") << "/api/insertUser" << "phone" << 65 << 413;
        QTest::newRow("old uid over") << "/api/insertUser" << "old_uid" << 65 << 413;
        QTest::newRow("edited phone over") << "/api/editUserInfo" << "phone" << 65 << 413;
    }
    void storedFieldLimits()
    {
        QFETCH(QString, path);
        QFETCH(QString, field);
        QFETCH(int, size);
        QFETCH(int, status);
        QTemporaryDir data;
        DevServer::Settings settings = storedIn(data.path());
        // A field of 64 bytes is accepted; 65 is refused on both the insert and the edit path.
        settings.maxFieldBytes = 64;
        DevServer server(settings);
        QVERIFY(server.start());
        // Registers the first user, id 1, so the edit rows have a user to change.
        QCOMPARE(wire::registeredId(wire::post(server.port(), kInsertUser, wire::registration())), qint64(1));

        QJsonObject body = wire::registration();
        // uid "1" aims the edit rows at that first user.
        body.insert(QStringLiteral("uid"), QStringLiteral("1"));
        body.insert(field, QString(size, QLatin1Char('9')));
        const httplib::Result result = wire::post(server.port(), path.toStdString(), body);
        QVERIFY(result);
        QCOMPARE(result->status, status);
        // A refused change must leave no trace in the journal; an accepted one must be written
        // there.
        const bool stored = readFile(data.filePath(QStringLiteral("users.journal"))).contains(QByteArray(size, '9'));
        QCOMPARE(stored, status == 200);
    }

    void requestLog_data()
    {
        QTest::addColumn<bool>("record");
        QTest::newRow("kept when asked") << true;
        QTest::newRow("not kept otherwise") << false;
    }
    void requestLog()
    {
        QFETCH(bool, record);
        DevServer::Settings settings;
        // Recording is off unless asked for, so a long-running server does not keep every body.
        settings.recordRequests = record;
        DevServer server(settings);
        QVERIFY(server.start());
        server.setReply(kEcho, {200, "{}"});
        const QByteArray body(512, 'b');
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(wire::statusOf(wire::exchange(server.port(), "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                                  "Content-Length: 512\r\n\r\n" + body)),
                     200);
        }
        // requests() without a path returns everything recorded: three requests, or none.
        QCOMPARE(server.requests().size(), record ? 3 : 0);
    }

    // A change appends one line; the snapshot is not written again, however many users it holds.
    void changesDoNotRewriteTheStore()
    {
        // 5000 users make the snapshot large, so rewriting it on each change would show in the
        // byte comparison below.
        QTemporaryDir data;
        QJsonObject users;
        for (int id = 1; id <= 5000; ++id)
            users.insert(QString::number(id), QJsonObject{{"id", id}, {"phone", "13800000000"}});
        const QByteArray snapshot = QJsonDocument(QJsonObject{{"nextId", 5001}, {"users", users}}).toJson();
        writeFile(data.filePath(QStringLiteral("users.json")), snapshot);
        {
            DevServer server(storedIn(data.path()));
            QVERIFY(server.start());
            // The new id continues from the snapshot's nextId of 5001.
            QCOMPARE(wire::registeredId(wire::post(server.port(), kInsertUser, wire::registration())), qint64(5001));
            QJsonObject edit = wire::registration(QStringLiteral("13900000000"));
            edit.insert(QStringLiteral("uid"), QStringLiteral("17"));
            QCOMPARE(wire::post(server.port(), "/api/editUserInfo", edit)->status, 200);
            // The login is the third change: it is stored as a session, which the folded snapshot
            // shows below.
            QCOMPARE(wire::post(server.port(), "/user/login", {})->status, 200);

            // The snapshot is byte-for-byte what was seeded, so none of the three changes rewrote
            // it.
            QCOMPARE(readFile(data.filePath(QStringLiteral("users.json"))), snapshot);
            const QByteArray journal = readFile(data.filePath(QStringLiteral("users.journal")));
            QCOMPARE(journal.count('\n'), 3);
            // Three lines under 300 bytes in total show that each line carries only its change,
            // not the 5000 users.
            QVERIFY(journal.size() < 300);
        }
        // The next start folds the journal into a new snapshot and carries on after the last id.
        DevServer server(storedIn(data.path()));
        QVERIFY(server.start());
        // After folding, the journal is empty or gone; readFile gives an empty array either way.
        QCOMPARE(readFile(data.filePath(QStringLiteral("users.journal"))), QByteArray());
        const QJsonObject folded = QJsonDocument::fromJson(readFile(data.filePath(QStringLiteral("users.json")))).object();
        QCOMPARE(folded[QLatin1String("users")][QLatin1String("17")][QLatin1String("phone")].toString(),
                 QStringLiteral("13900000000"));
        QCOMPARE(folded[QLatin1String("sessions")].toArray().size(), 1);
        // 5002 shows that the id counter survived the fold.
        QCOMPARE(wire::registeredId(wire::post(server.port(), kInsertUser, wire::registration())), qint64(5002));
    }

    void damagedStoreIsRefused_data()
    {
        QTest::addColumn<QByteArray>("snapshot");
        QTest::addColumn<QByteArray>("journal");
        const QByteArray good = R"({"nextId": 3, "users": {"1": {"id": 1}, "2": {"id": 2}}})";
        // The good snapshot with its last 9 bytes cut off, leaving broken JSON.
        QTest::newRow("cut short") << good.left(good.size() - 9) << QByteArray();
        QTest::newRow("empty") << QByteArray("") << QByteArray();
        QTest::newRow("an array") << QByteArray("[1, 2]") << QByteArray();
        // The right keys with the wrong types are refused too, not just unparsable text.
        QTest::newRow("next id as text") << QByteArray(R"({"nextId": "3", "users": {}})") << QByteArray();
        QTest::newRow("users as a list") << QByteArray(R"({"nextId": 3, "users": [1, 2]})") << QByteArray();
        // The middle line of three holds a raw control byte in a key, so it is not valid JSON. A
        // bad line in the middle is refused, unlike a cut-off last line.
        QTest::newRow("garbled journal line")
            << good << QByteArray("{\"user\":{\"id\":3}}\n{\"user\":{\"i\x01\":4}}\n{\"user\":{\"id\":5}}\n");
    }
    void damagedStoreIsRefused()
    {
        QFETCH(QByteArray, snapshot);
        QFETCH(QByteArray, journal);
        QTemporaryDir data;
        writeFile(data.filePath(QStringLiteral("users.json")), snapshot);
        if (!journal.isEmpty())
            writeFile(data.filePath(QStringLiteral("users.journal")), journal);

        DevServer server(storedIn(data.path()));
        QVERIFY(!server.start());
        // The error names whichever file is at fault: the journal when one was seeded, the
        // snapshot otherwise.
        QVERIFY2(server.errorString().contains(journal.isEmpty() ? "users.json" : "users.journal"),
                 qPrintable(server.errorString()));
        // Refusing to start leaves both files exactly as they were. An unseeded journal still
        // reads as empty.
        QCOMPARE(readFile(data.filePath(QStringLiteral("users.json"))), snapshot);
        QCOMPARE(readFile(data.filePath(QStringLiteral("users.journal"))), journal);
    }

    // A line cut off by a stop mid-write was never answered: it is dropped, the rest is kept.
    void cutOffJournalLine()
    {
        QTemporaryDir data;
        // Two whole lines (ids 1 and 2), then a last line cut off without its newline.
        writeFile(data.filePath(QStringLiteral("users.journal")), "{\"user\":{\"id\":1}}\n{\"user\":{\"id\":2}}\n{\"us");
        {
            DevServer server(storedIn(data.path()));
            QVERIFY2(server.start(), qPrintable(server.errorString()));
            // Id 3 follows the two whole lines; the fragment gave nothing out.
            QCOMPARE(wire::registeredId(wire::post(server.port(), kInsertUser, wire::registration())), qint64(3));
        }
        DevServer server(storedIn(data.path()));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        // Id 4 after a restart shows that the line appended after the dropped fragment was read
        // back correctly.
        QCOMPARE(wire::registeredId(wire::post(server.port(), kInsertUser, wire::registration())), qint64(4));
    }

    // A change that cannot be stored fails, so no id is given out that a restart would give again.
    void unsavedChangesFail()
    {
        QTemporaryDir data;
        // A plain file named "file" makes "file/data" impossible to create as a folder.
        writeFile(data.filePath(QStringLiteral("file")), "not a folder");
        DevServer server(storedIn(data.filePath(QStringLiteral("file/data"))));
        // Starting still succeeds: storage fails only when a change is written.
        QVERIFY(server.start());
        for (int i = 0; i < 3; ++i) {
            const httplib::Result result = wire::post(server.port(), kInsertUser, wire::registration());
            QVERIFY(result);
            // Every attempt fails the same way, with 500 both as the status and in the body's
            // code.
            QCOMPARE(result->status, 500);
            QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(result->body))[QLatin1String("code")].toInt(), 500);
        }
        // A login is a stored change too, so it also fails with 500.
        QCOMPARE(wire::post(server.port(), "/user/login", {})->status, 500);
    }

    // A server stopped right after it started (a test with nothing to ask) stops, and its port is
    // free again.
    void stopRightAfterStart()
    {
        // The counter is shared with the detached thread, so it stays alive even if the test
        // returns first.
        auto stopped = std::make_shared<std::atomic<int>>(0);
        std::thread rounds([stopped] {
            // Fifty start-and-stop rounds. A failed start returns early and leaves the count
            // short, so the wait below times out.
            for (int i = 0; i < 50; ++i) {
                DevServer server;
                if (!server.start())
                    return;
                server.stop();
                ++*stopped;
            }
        });
        rounds.detach(); // a server that never stops must not hold up the test's end as well
        QTRY_COMPARE_WITH_TIMEOUT(stopped->load(), 50, waits::bound(20000));
    }

    // Clients that send a byte now and then are cut off at the deadline instead of holding every worker.
    void slowClientsAreCutOff()
    {
        DevServer::Settings settings;
        settings.workers = 4; // and three slow clients for each
        // Each slow client's request is over 4 KB at one byte per 50 ms, about 205 seconds of
        // sending, so only the 300 ms deadline can end it early.
        settings.readDeadlineMs = 300;
        DevServer server(settings);
        QVERIFY(server.start());
        wire::Trickles trickles;
        std::vector<std::thread> slow;
        // 12 slow clients: three for each of the 4 workers.
        const int slowCount = 3 * settings.workers;
        for (int i = 0; i < slowCount; ++i)
            slow.emplace_back(wire::trickle, server.port(), std::ref(trickles), std::chrono::milliseconds(50),
                              std::chrono::seconds(5));
        // All slow clients must be connected before the normal request is made, so they really
        // occupy the workers.
        QTRY_COMPARE_WITH_TIMEOUT(trickles.connected.load(), slowCount, waits::kReplyMs);
        // A normal request made while the slow clients are connected must still get 200.
        const QByteArray response =
            wire::exchange(server.port(), "GET /html/about/user_protocol.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // Tells any trickle still sending to give up, so the joins do not wait for the 5-second
        // cap.
        trickles.stop = true;
        for (std::thread& thread : slow)
            thread.join();
        QCOMPARE(wire::statusOf(response), 200);
        // Every slow client saw the server close its connection within a second of its last byte.
        QCOMPARE(trickles.cutOff.load(), slowCount);
    }
};

// QTEST_GUILESS_MAIN runs the tests with a core application only.
QTEST_GUILESS_MAIN(DevServerTest)
#include "tst_devserver.moc"
