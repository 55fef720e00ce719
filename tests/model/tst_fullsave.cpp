// Saves that cannot reach the disk whole: a child process whose file size limit (RLIMIT_FSIZE,
// SIGXFSZ ignored) stops the write part-way, as a full disk does, a small file system filled up,
// and saves whose file the reader would refuse. Every store keeps its old file byte for byte, logs a warning on its own category,
// and writes again once there is room.
#include "kit/core/BinaryPlistReader.h"
#include "kit/core/UserDefaults.h"
#include "kit/security/FileKeychain.h"
#include "model/QVChatArchive.h"
#include "support/FileBytes.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/WaitBounds.h"
#include "tools/devserver/DevServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {
constexpr auto kChildVariable = "TALQO_LIMITED_SAVE";  // "<store>:<file size limit>"
constexpr int kChildWaitMs = waits::bound(10000);
// The part of a file that says what it is: "bplist00", or the opening of a JSON document.
constexpr qint64 kHeaderBytes = 8;

const auto kService = QStringLiteral("service");
const auto kAccount = QStringLiteral("account");
const auto kKey = QStringLiteral("key");

QString devServerFolder() { return qEnvironmentVariable("TALQO_HOME") + QStringLiteral("/devserver"); }

QVChatModels records(int count)
{
    QVChatModels models;
    for (int i = 0; i < count; ++i) {
        auto model = std::make_shared<QVChatModel>();
        model->content = QStringLiteral("record %1").arg(i);
        models.push_back(std::move(model));
    }
    return models;
}

// One store: its files, the state it starts from, a save of a new state (false when the store
// says the save failed; one that reports nothing to its caller says true), and whether the new
// state is what the files now hold.
struct Store {
    QString category;
    bool reports;
    QStringList (*files)();
    void (*prepare)();
    bool (*save)();
    bool (*holdsNew)();
};

const Store kArchive{
    QStringLiteral("talqo.archive"),
    false,
    [] { return QStringList{QVChatArchive::pathForName(QStringLiteral("chat"))}; },
    [] { QVChatArchive::saveModels(records(1), QVChatArchive::pathForName(QStringLiteral("chat"))); },
    [] {
        QVChatArchive::saveModels(records(2), QVChatArchive::pathForName(QStringLiteral("chat")));
        return true;
    },
    [] {
        const auto models = QVChatArchive::readModels(QVChatArchive::pathForName(QStringLiteral("chat")));
        return models && models->size() == 2;
    }};

// The second save sets what is already set: only the failed save's unsaved state makes it write.
const Store kDefaults{
    QStringLiteral("talqo.kit"),
    true,
    [] { return QStringList{kit::UserDefaults::standardUserDefaults().filePath()}; },
    [] {
        kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("old"), kKey);
        QVERIFY(kit::UserDefaults::standardUserDefaults().synchronize());
    },
    [] {
        kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("new"), kKey);
        return kit::UserDefaults::standardUserDefaults().synchronize();
    },
    [] {
        kit::UserDefaults::resetStandardForTesting();
        return kit::UserDefaults::standardUserDefaults().stringForKey(kKey) == QStringLiteral("new");
    }};

const Store kKeychain{
    QStringLiteral("talqo.kit"),
    true,
    [] { return QStringList{kit::FileKeychain::filePath()}; },
    [] { QVERIFY(kit::FileKeychain().setPassword(kService, kAccount, QStringLiteral("old"))); },
    [] { return kit::FileKeychain().setPassword(kService, kAccount, QStringLiteral("new")); },
    [] { return kit::FileKeychain().password(kService, kAccount) == QStringLiteral("new"); }};

// A start folds the journal into a new users.json and then empties the journal.
const Store kDevServer{
    QStringLiteral("talqo.devserver"),
    false,
    [] { return QStringList{devServerFolder() + QStringLiteral("/users.json"), devServerFolder() + QStringLiteral("/users.journal")}; },
    [] {
        QVERIFY(QDir().mkpath(devServerFolder()));
        writeFile(devServerFolder() + QStringLiteral("/users.json"), R"({"nextId": 2, "users": {"1": {"id": 1}}})");
        writeFile(devServerFolder() + QStringLiteral("/users.journal"), "{\"user\":{\"id\":2}}\n");
    },
    [] {
        devserver::DevServer::Settings settings;
        settings.dataDirectory = devServerFolder();
        devserver::DevServer server(settings);
        return true;
    },
    [] {
        const QByteArray users = readFile(devServerFolder() + QStringLiteral("/users.json"));
        return users.contains("\"2\"") && readFile(devServerFolder() + QStringLiteral("/users.journal")).isEmpty();
    }};

const std::pair<const char*, const Store*> kStores[] = {
    {"archive", &kArchive}, {"defaults", &kDefaults}, {"keychain", &kKeychain}, {"devserver", &kDevServer}};

const Store* storeNamed(const QString& name)
{
    for (const auto& [storeName, store] : kStores) {
        if (name == QLatin1String(storeName))
            return store;
    }
    return nullptr;
}

QVChatModels sharing(const QString& text, int count)
{
    QVChatModels models = records(count);
    for (const auto& model : models)
        model->content = text;
    return models;
}

// A new state whose file its reader would refuse: beyond its bytes, or building more than a read
// may (a text stored once and referred to from many places counts at each).
struct Oversized {
    const char* name;
    const char* store;
    bool (*save)();
};
const Oversized kOversized[] = {
    {"archive, beyond 64 MiB", "archive",
     [] {
         QVChatArchive::saveModels(sharing(QString(kit::BinaryPlistReader::kMaxBytes, u'x'), 1),
                                   QVChatArchive::pathForName(QStringLiteral("chat")));
         return true;
     }},
    {"archive, one text in records holding 260 MiB once read", "archive",
     [] {
         QVChatArchive::saveModels(sharing(QString(1 << 20, u'x'), 130), QVChatArchive::pathForName(QStringLiteral("chat")));
         return true;
     }},
    {"archive, 200,001 records", "archive",
     [] {
         QVChatArchive::saveModels(records(200001), QVChatArchive::pathForName(QStringLiteral("chat")));
         return true;
     }},
    {"defaults, beyond 64 MiB", "defaults",
     [] {
         kit::UserDefaults::standardUserDefaults().setObject(QByteArray(kit::BinaryPlistReader::kMaxBytes, 'x'), kKey);
         return kit::UserDefaults::standardUserDefaults().synchronize();
     }},
    {"defaults, one text in a list holding 130 MiB once read", "defaults",
     [] {
         kit::UserDefaults::standardUserDefaults().setObject(QVariantList(65, QString(1 << 20, u'x')), kKey);
         return kit::UserDefaults::standardUserDefaults().synchronize();
     }},
    {"defaults, a million values", "defaults",
     [] {
         kit::UserDefaults::standardUserDefaults().setObject(QVariantList(1000000, 1), kKey);
         return kit::UserDefaults::standardUserDefaults().synchronize();
     }},
    {"keychain, beyond 1 MiB", "keychain",
     [] { return kit::FileKeychain().setPassword(kService, kAccount, QString(1 << 20, u'x')); }},
};

bool limitFileSize(rlim_t bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// The child: saves under the limit, says how that went, waits for a line on its input, then lifts
// the limit and saves the same again.
int limitedSave(const QString& job)
{
    const Store* store = storeNamed(job.section(QLatin1Char(':'), 0, 0));
    const rlim_t limit = job.section(QLatin1Char(':'), 1).toULongLong();
    std::signal(SIGXFSZ, SIG_IGN);
    if (!store || !limitFileSize(limit))
        return 2;
    std::printf("first %d\n", int(store->save()));
    std::fflush(stdout);
    char line[8];
    if (!std::fgets(line, sizeof line, stdin) || !limitFileSize(RLIM_INFINITY))
        return 3;
    std::printf("second %d\n", int(store->save()));
    std::fflush(stdout);
    return 0;
}

QList<QByteArray> contents(const QStringList& files)
{
    QList<QByteArray> bytes;
    for (const QString& file : files)
        bytes.append(readFile(file));
    return bytes;
}

// Writes to the file until the file system is full.
void fill(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (file.write(block) > 0) {
    }
}

// The size of the store's first file once the new state is saved, measured in a root of its own.
qint64 savedSize(const Store& store)
{
    qint64 size = -1;
    {
        TempHome scratch;
        kit::UserDefaults::resetStandardForTesting();
        store.prepare();
        store.save();
        size = QFileInfo(store.files().constFirst()).size();
    }
    kit::UserDefaults::resetStandardForTesting();
    return size;
}
} // namespace

class FullSaveTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;

private slots:
    void init()
    {
        home = std::make_unique<TempHome>();
        kit::UserDefaults::resetStandardForTesting();
    }
    void cleanup()
    {
        kit::UserDefaults::resetStandardForTesting();
        home.reset();
    }

    void cutSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<int>("room");  // bytes that fit: 0 nothing, 1 the header, 2 all but the last byte
        for (const auto& store : kStores) {
            QTest::addRow("%s, nothing fits", store.first) << QString::fromLatin1(store.first) << 0;
            QTest::addRow("%s, the header fits", store.first) << QString::fromLatin1(store.first) << 1;
            QTest::addRow("%s, all but the last byte fits", store.first) << QString::fromLatin1(store.first) << 2;
        }
    }
    void cutSaveKeepsTheOldFile()
    {
        QFETCH(QString, store);
        QFETCH(int, room);
        const Store& chosen = *storeNamed(store);
        const qint64 limit = room == 0 ? 0 : room == 1 ? kHeaderBytes : savedSize(chosen) - 1;
        QVERIFY(limit > kHeaderBytes || room < 2);
        chosen.prepare();
        const QList<QByteArray> old = contents(chosen.files());

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kChildVariable), store + QLatin1Char(':') + QString::number(limit));
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category} %{type}: %{message}"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(kChildWaitMs));
        QByteArray out;
        while (!out.contains('\n') && child.waitForReadyRead(kChildWaitMs))
            out += child.readAllStandardOutput();
        QCOMPARE(out, chosen.reports ? QByteArray("first 0\n") : QByteArray("first 1\n"));
        QCOMPARE(contents(chosen.files()), old);
        QByteArray log;
        QTRY_VERIFY2((log += child.readAllStandardError()).contains(chosen.category.toUtf8() + " warning: "), "no warning logged");

        // Room again: the same save, in the same process, writes.
        child.write("\n");
        QVERIFY(child.waitForFinished(kChildWaitMs));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(child.readAllStandardOutput().endsWith("second 1\n"));
        kit::UserDefaults::resetStandardForTesting();
        QVERIFY(chosen.holdsNew());
    }

    void saveBeyondWhatItsReaderTakes_data()
    {
        QTest::addColumn<int>("payload");
        for (int i = 0; i < int(std::size(kOversized)); ++i)
            QTest::newRow(kOversized[i].name) << i;
    }
    void saveBeyondWhatItsReaderTakes()
    {
        QFETCH(int, payload);
        const Store& chosen = *storeNamed(QString::fromLatin1(kOversized[payload].store));
        chosen.prepare();
        const QList<QByteArray> old = contents(chosen.files());
        LogCapture log;
        QCOMPARE(kOversized[payload].save(), !chosen.reports);
        QCOMPARE(contents(chosen.files()), old);
        QVERIFY2(log.holdsLineStartingWith(chosen.category + QStringLiteral(" warning: could not write")), "no warning logged");
    }

    // A small file system mounted over the data root and filled up, as a full disk is.
    void fullFileSystemKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("store");
        for (const auto& store : kStores)
            QTest::newRow(store.first) << QString::fromLatin1(store.first);
    }
    void fullFileSystemKeepsTheOldFile()
    {
        QFETCH(QString, store);
        const Store& chosen = *storeNamed(store);
        const QByteArray root = QFile::encodeName(home->path());
        if (::mount("tmpfs", root.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a file system here (%1)").arg(qt_error_string(errno))));
        const auto unmount = qScopeGuard([&] { ::umount2(root.constData(), MNT_DETACH); });
        kit::UserDefaults::resetStandardForTesting();
        chosen.prepare();
        const QList<QByteArray> old = contents(chosen.files());
        fill(home->path() + QStringLiteral("/filler"));

        {
            LogCapture log;
            QCOMPARE(chosen.save(), !chosen.reports);
            QCOMPARE(contents(chosen.files()), old);
            QVERIFY2(log.holdsLineStartingWith(chosen.category + QStringLiteral(" warning: could not write")), "no warning logged");
        }

        // Room again: the next save writes.
        QVERIFY(QFile::remove(home->path() + QStringLiteral("/filler")));
        QVERIFY(chosen.save());
        kit::UserDefaults::resetStandardForTesting();
        QVERIFY(chosen.holdsNew());
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return limitedSave(qEnvironmentVariable(kChildVariable));
    QCoreApplication app(argc, argv);
    FullSaveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fullsave.moc"
