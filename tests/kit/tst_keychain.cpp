#include "kit/security/FileKeychain.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Plugin.h"
#include "kit/security/Keychain.h"
#include "support/HostileFiles.h"
#include "support/TempHome.h"
#include "support/WaitBounds.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

const auto kService = QStringLiteral("com.example.test");
constexpr char kChildVariable[] = "TALQO_SECRET_SERVICE_CHILD";

// The contract every backend keeps: absent and empty differ, writes replace, deletes remove,
// services and accounts do not mix.
void checkBackend(kit::KeychainBackend& backend)
{
    QCOMPARE(backend.password(kService, "userUUID"), std::nullopt);
    QVERIFY(backend.setPassword(kService, "userUUID", QString()));
    QCOMPARE(backend.password(kService, "userUUID"), QString());
    QVERIFY(backend.setPassword(kService, "userUUID", "57"));
    QVERIFY(backend.setPassword(kService, "userType", "newUser21"));
    QVERIFY(backend.setPassword("other.service", "userUUID", "密码 ✓"));
    QCOMPARE(backend.password(kService, "userUUID"), QStringLiteral("57"));
    QCOMPARE(backend.password(kService, "userType"), QStringLiteral("newUser21"));
    QCOMPARE(backend.password("other.service", "userUUID"), QStringLiteral("密码 ✓"));
    QVERIFY(backend.deletePassword(kService, "userUUID"));
    QCOMPARE(backend.password(kService, "userUUID"), std::nullopt);
    QVERIFY(!backend.deletePassword(kService, "userUUID"));
    QCOMPARE(backend.password(kService, "userType"), QStringLiteral("newUser21"));
}

// Entries in memory; its first write waits until the test lets it go.
class HeldBackend final : public kit::KeychainBackend {
public:
    std::optional<QString> password(const QString& service, const QString& account) override
    {
        std::lock_guard lock(mutex);
        const auto found = values.constFind({service, account});
        return found == values.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    bool setPassword(const QString& service, const QString& account, const QString& password) override
    {
        holdFirst();
        std::lock_guard lock(mutex);
        values.insert({service, account}, password);
        return true;
    }
    bool deletePassword(const QString& service, const QString& account) override
    {
        holdFirst();
        std::lock_guard lock(mutex);
        return values.remove({service, account}) > 0;
    }

    QSemaphore entered;
    QSemaphore gate;

private:
    void holdFirst()
    {
        if (writes++ == 0) {
            entered.release();
            gate.acquire();
        }
    }
    std::mutex mutex;
    QHash<std::pair<QString, QString>, QString> values;
    std::atomic<int> writes{0};
};

} // namespace

class KeychainTest final : public QObject {
    Q_OBJECT
private slots:
    void fileBackend()
    {
        TempHome home;
        kit::FileKeychain backend;
        checkBackend(backend);
        const QFileInfo file(kit::FileKeychain::filePath());
        // Owner read and write; nothing for group and others (Qt's user bits mirror the owner's).
        constexpr auto kModeBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup
            | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(file.permissions() & kModeBits, QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(QFileInfo(file.path()).permissions() & kModeBits, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    }

    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("\x00\x01garbage", 9);
        QTest::newRow("wrong shape") << QByteArray(R"({"items":"x"})");
        QTest::newRow("empty") << QByteArray();
    }
    void damagedFile()
    {
        QFETCH(QByteArray, content);
        TempHome home;
        QVERIFY(kit::FileKeychain().setPassword(kService, "userUUID", "1"));
        QFile file(kit::FileKeychain::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        // Read once, as a launch reads it.
        kit::FileKeychain backend;
        QCOMPARE(backend.password(kService, "userUUID"), std::nullopt);
        QVERIFY(backend.setPassword(kService, "userUUID", "2"));
        QCOMPARE(backend.password(kService, "userUUID"), QStringLiteral("2"));
        QFile aside(kit::FileKeychain::filePath() + ".damaged");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), content);
    }

    // A pipe or a device at the keychain's path is not waited on or read, moved or written over.
    void nonRegularFileIsLeftWhereItIs_data() { HostileFiles::addNonRegularRows(); }
    void nonRegularFileIsLeftWhereItIs()
    {
        QFETCH(QString, kind);
        TempHome home;
        const QString path = kit::FileKeychain::filePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(HostileFiles::placeNonRegular(path, kind));
        const QString before = HostileFiles::kindAt(path);
        kit::FileKeychain backend;
        {
            const HostileFiles::MemoryCeiling ceiling(qint64(512) << 20);
            QCOMPARE(backend.password(kService, "userUUID"), std::nullopt);
        }
        // A write through a link into a device, as root, would replace the device: not tried.
        if (kind != QLatin1String("device link")) {
            QVERIFY(!backend.setPassword(kService, "userUUID", "1"));
            QVERIFY(!backend.deletePassword(kService, "userUUID"));
        }
        QCOMPARE(HostileFiles::kindAt(path), before);
        QVERIFY(!QFile::exists(path + ".damaged"));
    }

    void facadeUsesInstalledBackend()
    {
        TempHome home;
        kit::Keychain::setBackend(std::make_unique<kit::FileKeychain>());
        QVERIFY(kit::Keychain::setPassword("9", kService, "userUUID"));
        QCOMPARE(kit::FileKeychain().password(kService, "userUUID"), QStringLiteral("9"));
        QCOMPARE(kit::Keychain::passwordForService(kService, "userUUID"), QStringLiteral("9"));
        QVERIFY(kit::Keychain::deletePasswordForService(kService, "userUUID"));
        QCOMPARE(kit::Keychain::passwordForService(kService, "userUUID"), std::nullopt);
    }

    // A value saved for later is read back at once and reaches the store on the save queue; of
    // several saved in a row, the newest is the one stored.
    void savedPasswordIsReadAtOnceAndStoredLater()
    {
        TempHome home;
        kit::Keychain::setBackend(std::make_unique<kit::FileKeychain>());
        for (const char* value : {"1", "2", "3"}) {
            kit::Keychain::savePassword(QString::fromLatin1(value), kService, "userUUID");
            QCOMPARE(kit::Keychain::passwordForService(kService, "userUUID"), QString::fromLatin1(value));
        }
        QVERIFY(kit::Dispatch::waitForSaves(waits::bound(10000)));
        QCOMPARE(kit::FileKeychain().password(kService, "userUUID"), QStringLiteral("3"));
        QCOMPARE(kit::Keychain::passwordForService(kService, "userUUID"), QStringLiteral("3"));
    }

    // Set, save and delete are applied in the order they were called: a save still waiting for
    // the store never overrides a later set or delete of the entry.
    void callsApplyInTheirOrder_data()
    {
        QTest::addColumn<bool>("deleteLater");
        QTest::newRow("set after a pending save") << false;
        QTest::newRow("delete after a pending save") << true;
    }
    void callsApplyInTheirOrder()
    {
        QFETCH(bool, deleteLater);
        auto owned = std::make_unique<HeldBackend>();
        HeldBackend* backend = owned.get();
        kit::Keychain::setBackend(std::move(owned));
        kit::Keychain::savePassword(QStringLiteral("old"), kService, "userUUID");
        // The save is in the store's hands and held there.
        QVERIFY(backend->entered.tryAcquire(1, waits::bound(10000)));
        const std::optional<QString> later = deleteLater ? std::nullopt : std::optional<QString>(QStringLiteral("new"));
        std::thread caller([later] {
            if (later)
                kit::Keychain::setPassword(*later, kService, "userUUID");
            else
                kit::Keychain::deletePasswordForService(kService, "userUUID");
        });
        {
            // Let go whatever the checks find, so the test never hangs on the held save.
            const auto letGo = qScopeGuard([&] {
                backend->gate.release();
                caller.join();
            });
            QTRY_COMPARE_WITH_TIMEOUT(kit::Keychain::passwordForService(kService, "userUUID"), later, waits::bound(10000));
        }
        QVERIFY(kit::Dispatch::waitForSaves(waits::bound(10000)));
        QCOMPARE(backend->password(kService, "userUUID"), later);
        QCOMPARE(kit::Keychain::passwordForService(kService, "userUUID"), later);
        kit::Keychain::setBackend(nullptr);
    }

    // Runs this program again inside a private session bus with a fresh, unlocked keyring.
    void secretServiceBackend()
    {
        if (qEnvironmentVariableIsSet(kChildVariable))
            QSKIP("runs in the child only");
        const QString runSession = QStandardPaths::findExecutable("dbus-run-session");
        const QString keyring = QStandardPaths::findExecutable("gnome-keyring-daemon");
        if (runSession.isEmpty() || keyring.isEmpty())
            QSKIP("dbus-run-session or gnome-keyring-daemon is not installed; Secret Service backend not tested");
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildVariable, "1");
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const QString script = QStringLiteral(
            "printf 'talqo-test\\n' | \"$1\" --unlock --components=secrets >/dev/null 2>&1; "
            "exec \"$2\" secretServiceChild");
        child.start(runSession, {"--", "sh", "-c", script, "sh", keyring, QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(waits::bound(60000)));
        const QByteArray output = child.readAll();
        if (output.contains("SKIP"))
            QSKIP(qPrintable("the test keyring did not start: " + QString::fromUtf8(output)));
        QVERIFY2(child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : KeychainTest::secretServiceChild()"), output.constData());
    }
    void secretServiceChild()
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            QSKIP("runs inside secretServiceBackend");
        // The module makes its backend only when an unlocked keyring answers.
        const auto backend = kit::loadPlugin<kit::KeychainBackend>(QStringLiteral("secretservice"));
        if (!backend)
            QSKIP("no unlocked keyring answered");
        checkBackend(*backend);
        // With a keyring answering, the keychain chooses it by itself.
        kit::Keychain::setBackend(nullptr);
        QVERIFY(kit::Keychain::setPassword("auto", kService, "chosen"));
        QCOMPARE(backend->password(kService, "chosen"), QStringLiteral("auto"));
    }
};

QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
