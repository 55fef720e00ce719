// The real executable launched twice on one data root, and on two: one process per root.
#include "kit/core/UserDefaults.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/file.h>

namespace {

const QByteArray kListening = "talqo.kit: answering later launches on this data folder";
const QByteArray kForwarded = "talqo.kit: a later launch on this data folder asked this one to come forward";
constexpr int kProcessMilliseconds = 15000;

std::unique_ptr<QProcess> start(const QString& root, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALQO_HOME"), root);
    env.insert(QStringLiteral("TALQO_LANGUAGES"), QStringLiteral("en-US"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("talqo.kit.debug=true"));
    env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    process->setProcessEnvironment(env);
    process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/talqo"), arguments);
    return process;
}

// A window left running; ended with SIGKILL when the case is over.
struct Running {
    explicit Running(const QString& root) : process(start(root, {})) {}
    ~Running()
    {
        process->kill();
        process->waitForFinished(kProcessMilliseconds);
    }
    [[nodiscard]] qsizetype count(const QByteArray& line)
    {
        log += process->readAllStandardError();
        return log.count(line);
    }
    std::unique_ptr<QProcess> process;
    QByteArray log;
};

[[nodiscard]] bool exitedWith(const QProcess& process, int code)
{
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == code;
}

// The launch counter a launch writes when it opens the root, read as the next launch would.
QString launchCount(const QString& root)
{
    qputenv("TALQO_HOME", root.toUtf8());
    kit::UserDefaults::resetStandardForTesting();
    const QString count = kit::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("pinglun"));
    qunsetenv("TALQO_HOME");
    return count;
}

} // namespace

class InstanceTest : public QObject {
    Q_OBJECT
private slots:
    // A later launch on the root in use opens nothing there (it cannot save over the first's
    // lists), brings the first forward and exits 0; on another root it runs as usual.
    void laterLaunch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("sameRoot");
        QTest::addColumn<QString>("below"); // the root inside the temporary folder
        const QStringList snapshot{QStringLiteral("--snapshot"), QStringLiteral("ROOT/shot.png")};
        const QStringList firstFrame{QStringLiteral("--first-frame")};
        QTest::newRow("window") << QStringList() << true << QString();
        QTest::newRow("snapshot") << snapshot << true << QString();
        QTest::newRow("first frame") << firstFrame << true << QString();
        QTest::newRow("snapshot on another root") << snapshot << false << QString();
        QTest::newRow("first frame on another root") << firstFrame << false << QString();
        // Too long a path for a socket beside the lock.
        QTest::newRow("window on a long root") << QStringList() << true << QString(120, u'r');
    }
    void laterLaunch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, sameRoot);
        QFETCH(QString, below);
        QTemporaryDir usedDir;
        QTemporaryDir otherDir;
        const QString used = QDir::cleanPath(usedDir.filePath(below));
        const QString other = QDir::cleanPath(otherDir.filePath(below));
        Running first(used);
        QTRY_COMPARE_WITH_TIMEOUT(first.count(kListening), 1, kProcessMilliseconds);

        const QString root = sameRoot ? used : other;
        arguments.replaceInStrings(QStringLiteral("ROOT"), root);
        const auto later = start(root, arguments);
        QVERIFY(later->waitForFinished(kProcessMilliseconds));
        QVERIFY2(exitedWith(*later, 0), later->readAllStandardError().right(4000).constData());
        QCOMPARE(launchCount(used), QStringLiteral("1"));
        if (sameRoot) {
            QTRY_COMPARE(first.count(kForwarded), 1);
            QVERIFY(!QFile::exists(root + QStringLiteral("/shot.png")));
        } else {
            QCOMPARE(launchCount(other), QStringLiteral("1"));
            QCOMPARE(QFile::exists(root + QStringLiteral("/shot.png")), arguments.size() == 2);
            QCOMPARE(first.count(kForwarded), 0);
        }
    }

    // A window killed outright leaves its lock and socket behind; the next launch takes both over.
    void killedWindowLeavesTheRootFree()
    {
        QTemporaryDir root;
        {
            Running killed(root.path());
            QTRY_COMPARE_WITH_TIMEOUT(killed.count(kListening), 1, kProcessMilliseconds);
        }
        QVERIFY(QFile::exists(root.path() + QStringLiteral("/instance.lock")));

        Running next(root.path());
        QTRY_COMPARE_WITH_TIMEOUT(next.count(kListening), 1, kProcessMilliseconds);
        const auto later = start(root.path(), {QStringLiteral("--first-frame")});
        QVERIFY(later->waitForFinished(kProcessMilliseconds));
        QVERIFY2(exitedWith(*later, 0), later->readAllStandardError().right(4000).constData());
        QTRY_COMPARE(next.count(kForwarded), 1);
        QCOMPARE(launchCount(root.path()), QStringLiteral("2"));
    }

    // A live process holds the root but nothing answers: the launch says so and exits 1.
    void unansweredHolder()
    {
        QTemporaryDir root;
        QFile lock(root.path() + QStringLiteral("/instance.lock"));
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QCOMPARE(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
        lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        lock.flush();

        const auto later = start(root.path(), {QStringLiteral("--first-frame")});
        QVERIFY(later->waitForFinished(kProcessMilliseconds));
        const QString log = QString::fromLocal8Bit(later->readAllStandardError());
        QVERIFY2(exitedWith(*later, 1), qPrintable(log.right(4000)));
        QStringList ours;
        for (const QString& line : log.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("talqo: ")))
                ours << line;
        QCOMPARE(ours.size(), 1);
        QVERIFY2(ours[0].contains(root.path()) && ours[0].contains(QString::number(QCoreApplication::applicationPid()))
                     && ours[0].contains(QLatin1String("does not answer")),
                 qPrintable(ours[0]));
        QVERIFY(!QFile::exists(root.path() + QStringLiteral("/Library")));
    }
};

QTEST_MAIN(InstanceTest)
#include "tst_instance.moc"
