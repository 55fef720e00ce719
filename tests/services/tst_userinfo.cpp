/*
 * Runs QVUserInfo against a local DevServer, with a fresh TempHome for each case. A case stores
 * keychain entries and sets canned replies, then calls checkUserInfo. It then reads the requests
 * the server recorded and the userUUID and userType entries left behind. A check can post a
 * registration to /api/insertUser, or start a migration (a lookup at /index.php followed by a
 * registration), or send nothing. QVUserInfo::isRegistering tells whether such a chain is still in
 * flight.
 */
#include "services/QVUserInfo.h"

#include "kit/core/Dispatch.h"
#include "kit/security/FileKeychain.h"
#include "kit/security/Keychain.h"
#include "kit/core/Dispatch.h"
#include "support/ServiceSettings.h"
#include "support/TempHome.h"
#include "support/WaitBounds.h"
#include "tools/devserver/DevServer.h"

#include <QtTest>

namespace {
// Keychain account names, under QVUserInfo::keychainService(), for the identifier and the account
// kind.
const auto kUserUUID = QStringLiteral("userUUID");
const auto kUserType = QStringLiteral("userType");
} // namespace

class UserInfoTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The server is started once for the whole run and stays up between cases; init only
        // resets it.
        QVERIFY(server.start());
        pointServicesAt(server);
    }
    void init()
    {
        home = std::make_unique<TempHome>();
        // Every case counts requests from zero, which relies on this reset.
        server.reset();
    }
    void cleanup()
    {
        // A chain still in flight ends before the next case starts.
        waitForChainEnd();
        home.reset();
    }

    void registrationReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("stored");
        QTest::newRow("success") << 200 << QByteArray(R"({"code":200,"data":{"id":57}})") << "57";
        // 4294967297 is 2^32 + 1, so the id must reach storage without being cut to 32 bits.
        QTest::newRow("large id") << 200 << QByteArray(R"({"code":200,"msg":"ok","data":{"id":4294967297}})")
                                  << "4294967297";
        // Only four things together store anything: a numeric code of 200, a whole-number id
        // inside a data object, HTTP status 200 and a JSON object body. Every other row leaves
        // both entries unset.
        QTest::newRow("code as text") << 200 << QByteArray(R"({"code":"200","data":{"id":57}})") << QString();
        QTest::newRow("id as text") << 200 << QByteArray(R"({"code":200,"data":{"id":"57"}})") << QString();
        QTest::newRow("fractional id") << 200 << QByteArray(R"({"code":200,"data":{"id":57.5}})") << QString();
        QTest::newRow("other code") << 200 << QByteArray(R"({"code":500,"data":{"id":57}})") << QString();
        QTest::newRow("missing data") << 200 << QByteArray(R"({"code":200})") << QString();
        QTest::newRow("data not an object") << 200 << QByteArray(R"({"code":200,"data":[57]})") << QString();
        QTest::newRow("status 500") << 500 << QByteArray(R"({"code":200,"data":{"id":57}})") << QString();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>57</html>") << QString();
        QTest::newRow("JSON array") << 200 << QByteArray("[200]") << QString();
    }
    void registrationReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, stored);
        server.setReply(QStringLiteral("/api/insertUser"), {status, body});
        checkUserInfo();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(QStringLiteral("/api/insertUser")).size(), 1, waits::kReplyMs);
        const devserver::RecordedRequest sent = server.requests().first();
        // A plain registration sends only the app_id field.
        QCOMPARE(sent.json, QJsonValue(QJsonObject{{"app_id", "1875320964"}}));
        if (stored.isEmpty()) {
            // The chain must end first, or a late save could add the entries after they were
            // checked.
            waitForChainEnd();
            QCOMPARE(password(kUserUUID), std::nullopt);
            QCOMPARE(password(kUserType), std::nullopt);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(password(kUserUUID), stored, waits::kReplyMs);
            // On success the kind "newUser21" is stored next to the identifier.
            QCOMPARE(password(kUserType), QStringLiteral("newUser21"));
        }
    }

    // A registration reply that never ends (a valid start, then padding without end) is cut off
    // at the bound: nothing is stored, and the next check registers again.
    void registrationReplyWithoutEnd()
    {
        devserver::Reply endless{200, QByteArray("{\"code\":200,\"data\":{\"id\":57},\"pad\":\"")};
        // The flood keeps sending "padding " inside a string that is never closed, so the body
        // never completes.
        endless.flood = devserver::Reply::Flood{"padding "};
        server.setReply(QStringLiteral("/api/insertUser"), endless);
        checkUserInfo();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(QStringLiteral("/api/insertUser")).size(), 1, waits::kReplyMs);
        waitForChainEnd();
        QCOMPARE(password(kUserUUID), std::nullopt);
        // With the canned reply gone, the server's default answer is used, and the new
        // registration must store some identifier.
        server.clearReplies();
        checkUserInfo();
        QTRY_COMPARE_WITH_TIMEOUT(password(kUserUUID).has_value(), true, waits::kReplyMs);
        QCOMPARE(password(kUserType), QStringLiteral("newUser21"));
    }

    void whenToRegister_data()
    {
        QTest::addColumn<QVariant>("identifier"); // invalid: absent
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("nothing stored") << QVariant() << QVariant() << "/api/insertUser";
        // An empty stored identifier counts as none, so a registration is posted.
        QTest::newRow("empty identifier") << QVariant(QString()) << QVariant("newUser21") << "/api/insertUser";
        // An identifier with kind "newUser17" starts a migration, whose first request goes to
        // /index.php.
        QTest::newRow("older account") << QVariant("900") << QVariant("newUser17") << "/index.php";
        QTest::newRow("registered") << QVariant("57") << QVariant("newUser21") << QString();
        // When an identifier is stored, a missing kind or any kind other than "newUser17" sends
        // nothing.
        QTest::newRow("no kind") << QVariant("57") << QVariant() << QString();
        QTest::newRow("other kind") << QVariant("57") << QVariant("guest") << QString();
    }
    void whenToRegister()
    {
        QFETCH(QVariant, identifier);
        QFETCH(QVariant, type);
        QFETCH(QString, expectedPath);
        if (identifier.isValid())
            kit::Keychain::setPassword(identifier.toString(), QVUserInfo::keychainService(), kUserUUID);
        if (type.isValid())
            kit::Keychain::setPassword(type.toString(), QVUserInfo::keychainService(), kUserType);
        checkUserInfo();
        if (expectedPath.isEmpty()) {
            QVERIFY(!QVUserInfo::isRegistering()); // nothing was posted
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), waits::kReplyMs);
            // Only the first request is compared, because a migration sends a second one later.
            QCOMPARE(server.requests().first().path, expectedPath);
        }
    }

    void migrationChain_data()
    {
        QTest::addColumn<QByteArray>("lookupReply");
        QTest::addColumn<QString>("phone");
        QTest::newRow("phone found") << QByteArray(R"({"code":200,"data":{"phone":"13800000000"}})") << "13800000000";
        QTest::newRow("no data") << QByteArray(R"({"code":404})") << QString();
        // A phone that is a number and not text is sent on as an empty string, the same as when
        // the lookup has no data.
        QTest::newRow("phone not text") << QByteArray(R"({"code":200,"data":{"phone":138}})") << QString();
    }
    void migrationChain()
    {
        QFETCH(QByteArray, lookupReply);
        QFETCH(QString, phone);
        kit::Keychain::setPassword(QStringLiteral("900"), QVUserInfo::keychainService(), kUserUUID);
        kit::Keychain::setPassword(QStringLiteral("newUser17"), QVUserInfo::keychainService(), kUserType);
        server.setReply(QStringLiteral("/index.php"), {200, lookupReply});
        checkUserInfo();
        // The kind changes to "newUser21" only at the end of the chain, so waiting on it waits for
        // both requests.
        QTRY_COMPARE_WITH_TIMEOUT(password(kUserType), QStringLiteral("newUser21"), waits::kReplyMs);
        const QList<devserver::RecordedRequest> sent = server.requests();
        QCOMPARE(sent.size(), 2);
        // The lookup is routed by the "s" query value and carries the old identifier in its body.
        QCOMPARE(sent[0].queryValue(QStringLiteral("s")), QStringLiteral("/api/xuser/getOriginalInfo"));
        QCOMPARE(sent[0].json, QJsonValue(QJsonObject{{"old_uid", "900"}}));
        QCOMPARE(sent[1].path, QStringLiteral("/api/insertUser"));
        // The registration carries the old identifier and the phone found, or an empty phone.
        QCOMPARE(sent[1].json,
                 QJsonValue(QJsonObject{{"app_id", "1875320964"}, {"old_uid", "900"}, {"phone", phone}}));
        // The stored identifier is no longer the old one.
        QVERIFY(password(kUserUUID) != QStringLiteral("900"));
        // Migrated: the next check sends nothing.
        checkUserInfo();
        QVERIFY(!QVUserInfo::isRegistering());
    }

    void failedLookupStopsAndAllowsRetry()
    {
        kit::Keychain::setPassword(QStringLiteral("900"), QVUserInfo::keychainService(), kUserUUID);
        kit::Keychain::setPassword(QStringLiteral("newUser17"), QVUserInfo::keychainService(), kUserType);
        server.setReply(QStringLiteral("/index.php"), {500, QByteArray("{}")});
        checkUserInfo();
        // A 500 on the lookup ends the chain there, and no registration is posted.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, waits::kReplyMs);
        waitForChainEnd();
        checkUserInfo();
        // A second check sends again, while the kind stays "newUser17" because no migration
        // finished.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, waits::kReplyMs);
        QCOMPARE(password(kUserType), QStringLiteral("newUser17"));
    }

    void concurrentChecksRegisterOnce()
    {
        devserver::Reply slow{200, QByteArray(R"({"code":200,"data":{"id":8}})")};
        // The 150 ms delay keeps the first registration in flight while the other three checks
        // run.
        slow.delayMs = 150;
        server.setReply(QStringLiteral("/api/insertUser"), slow);
        for (int screen = 0; screen < 4; ++screen)
            checkUserInfo();
        QTRY_COMPARE_WITH_TIMEOUT(password(kUserUUID), QStringLiteral("8"), waits::kReplyMs);
        // Four checks in a row produce a single registration.
        QCOMPARE(server.requests(QStringLiteral("/api/insertUser")).size(), 1);
        // A failed registration frees the way for the next check. The delete goes straight to the
        // store: the registration's save, still queued on a busy disk, would put the entry back.
        QVERIFY(kit::Dispatch::waitForSaves(waits::kSaveMs));
        kit::Keychain::deletePasswordForService(QVUserInfo::keychainService(), kUserUUID);
        // Status 500 with an empty body fails the registration and stores nothing.
        server.setReply(QStringLiteral("/api/insertUser"), {500, QByteArray()});
        checkUserInfo();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(QStringLiteral("/api/insertUser")).size(), 2, waits::kReplyMs);
        waitForChainEnd();
        checkUserInfo();
        // Once the failed chain has ended, another check posts a third registration.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(QStringLiteral("/api/insertUser")).size(), 3, waits::kReplyMs);
    }

    // A keychain write that fails (a full disk at the first launch) keeps the identifier the
    // service gave: it is read back and no second registration goes out; once there is room again
    // it is written, so a later launch reads it too.
    void failedKeychainWriteKeepsTheIdentifier()
    {
        server.setReply(QStringLiteral("/api/insertUser"), {200, QByteArray(R"({"code":200,"data":{"id":57}})")});
        // A file where the keychain's folder goes: every write fails until it is gone.
        const QString folder = QFileInfo(kit::FileKeychain::filePath()).path();
        // Creates the parent folder, then a plain file at the keychain folder's own path, so that
        // folder cannot be created.
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        checkUserInfo();
        // The identifier reads back as "57" even though nothing could be written.
        QTRY_COMPARE(password(kUserUUID), QStringLiteral("57"));
        waitForChainEnd();
        QVERIFY(kit::Dispatch::waitForSaves(waits::bound(10000)));
        // The saves report done, yet no keychain file exists while the blocker is there.
        QVERIFY(!QFile::exists(kit::FileKeychain::filePath()));
        QCOMPARE(password(kUserUUID), QStringLiteral("57"));
        checkUserInfo();
        // The identifier read back counts as registered, so no new registration starts.
        QVERIFY(!QVUserInfo::isRegistering());

        QVERIFY(QFile::remove(folder));
        // After the blocker is removed, both entries reach the file without another check; a fresh
        // FileKeychain must find them.
        QTRY_COMPARE_WITH_TIMEOUT(kit::FileKeychain().password(QVUserInfo::keychainService(), kUserUUID), QStringLiteral("57"),
                                  waits::bound(10000));
        QCOMPARE(kit::FileKeychain().password(QVUserInfo::keychainService(), kUserType), QStringLiteral("newUser21"));
        // Only one registration went out over the whole case.
        QCOMPARE(server.requests(QStringLiteral("/api/insertUser")).size(), 1);
    }

private:
    // Gives nullopt when the account has no entry, which the failure cases compare against.
    static std::optional<QString> password(const QString& account)
    {
        return kit::Keychain::passwordForService(QVUserInfo::keychainService(), account);
    }
    // Polls until no chain is in flight, for up to waits::kReplyMs, and fails the case if time
    // runs out.
    static void waitForChainEnd() { QTRY_VERIFY_WITH_TIMEOUT(!QVUserInfo::isRegistering(), waits::kReplyMs); }

    devserver::DevServer server;
    std::unique_ptr<TempHome> home;
};

QTEST_GUILESS_MAIN(UserInfoTest)
#include "tst_userinfo.moc"
