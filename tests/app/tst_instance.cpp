// The real executable launched twice on one data root, and on two: one process per root. What
// is in the way of the lock keeps the launch out; another user's process is never talked to
// (played by `nobody`, in a forked child that makes only system calls).
#include "kit/core/SingleInstance.h"
#include "kit/core/UserDefaults.h"
#include "support/OtherUser.h"
#include "support/WaitBounds.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray kListening = "talqo.kit: answering later launches on this data folder";
const QByteArray kForwarded = "talqo.kit: a later launch on this data folder asked this one to come forward";
constexpr int kProcessMilliseconds = waits::bound(15000);

// Variables set for the launch beside the root's (an empty value removes one).
using Variables = QHash<QString, QString>;

std::unique_ptr<QProcess> start(const QString& root, const QStringList& arguments, const Variables& variables = {})
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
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
    explicit Running(const QString& root, const Variables& variables = {}) : process(start(root, {}, variables)) {}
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
    // Where it answers, as it logged once it listens.
    [[nodiscard]] QString socket()
    {
        log += process->readAllStandardError();
        const qsizetype at = log.indexOf(kListening + " at ");
        return at < 0 ? QString() : QFile::decodeName(log.mid(at + kListening.size() + 4).split('\n').constFirst());
    }
    std::unique_ptr<QProcess> process;
    QByteArray log;
};

// Whether the process has `path` open.
bool opens(qint64 pid, const QString& path)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList entries = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const QString& fd) { return !file.isEmpty() && QFile::symLinkTarget(fds.filePath(fd)) == file; });
}

// A launch that must end by itself, with the lines it wrote as its own ("talqo: ...").
struct Ended {
    bool finished = false;
    int code = -1; // -1: ended by a signal
    QStringList ours;
    QString log;
    qint64 afterSignalMs = -1; // from the signal to its end
};
// With `signal`, sends it once the launch waits for the root (it has the lock's file open).
Ended launchAndWait(const QString& root, const QStringList& arguments = {QStringLiteral("--first-frame")}, int signal = 0)
{
    const auto later = start(root, arguments);
    Ended ended;
    QElapsedTimer signalled;
    if (signal != 0 && QTest::qWaitFor([&] { return opens(later->processId(), root + QStringLiteral("/instance.lock")); },
                                       kProcessMilliseconds)) {
        ::kill(pid_t(later->processId()), signal);
        signalled.start();
    }
    ended.finished = later->waitForFinished(kProcessMilliseconds);
    if (signalled.isValid())
        ended.afterSignalMs = signalled.elapsed();
    ended.code = later->exitStatus() == QProcess::NormalExit ? later->exitCode() : -1;
    ended.log = QString::fromLocal8Bit(later->readAllStandardError());
    for (const QString& line : ended.log.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("talqo: ")))
            ended.ours << line;
    return ended;
}

// The root's lock taken by this process, as a live holder that never answers would.
std::unique_ptr<QFile> holdLock(const QString& root)
{
    auto lock = std::make_unique<QFile>(root + QStringLiteral("/instance.lock"));
    if (!lock->open(QIODevice::ReadWrite) || ::flock(lock->handle(), LOCK_EX | LOCK_NB) != 0)
        return nullptr;
    return lock;
}

sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), std::min(size_t(name.size()), sizeof address.sun_path - 1));
    return address;
}

// What another user's process gets when it asks the socket at `path` to come forward.
enum Asked { Answered = 0, NotAnswered = 1, CannotConnect = 3 };
int askAs(std::pair<uid_t, gid_t> user, const QString& path)
{
    const sockaddr_un address = addressOf(path);
    return otheruser::exitCodeOf(otheruser::forkAs(user, [&address] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 2;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return int(CannotConnect);
        if (::send(fd, "forward\n", 8, MSG_NOSIGNAL) != 8)
            return int(NotAnswered);
        char answer[3] = {};
        size_t got = 0;
        pollfd readable{fd, POLLIN, 0};
        while (got < sizeof answer && ::poll(&readable, 1, kProcessMilliseconds) > 0) {
            const ssize_t n = ::read(fd, answer + got, sizeof answer - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        return got == 3 && answer[0] == 'o' && answer[1] == 'k' && answer[2] == '\n' ? int(Answered) : int(NotAnswered);
    }));
}

// Another user's process serving `path` as a running window would, answering "ok" to every
// request, until the guard goes.
struct ServedByOtherUser {
    ServedByOtherUser(std::pair<uid_t, gid_t> user, const QString& path)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        const sockaddr_un address = addressOf(path);
        pid = otheruser::forkAs(user, [&address, &ready] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
                return 2;
            if (::write(ready[1], "r", 1) != 1)
                return 2;
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                if (client < 0)
                    continue;
                char request[8];
                if (::read(client, request, sizeof request) > 0) {
                    const ssize_t sent = ::write(client, "ok\n", 3);
                    (void)sent;
                }
                ::close(client);
            }
        });
        ::close(ready[1]);
        pollfd readable{ready[0], POLLIN, 0};
        char byte = 0;
        serving = ::poll(&readable, 1, kProcessMilliseconds) > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ServedByOtherUser()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            otheruser::exitCodeOf(pid);
        }
    }
    pid_t pid = -1;
    bool serving = false;
};

// Lets another user reach into `folder` and everything up to it that is below the temporary folder.
void openToOthers(const QString& folder, const QString& top)
{
    for (QString at = folder; at.startsWith(top); at = QFileInfo(at).path())
        ::chmod(QFile::encodeName(at).constData(), at == folder ? 0777 : 0755);
}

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
        // A killed window leaves its socket; one outside the root goes with the case.
        QString socket;
        const auto removeSocket = qScopeGuard([&socket] { QFile::remove(socket); });
        Running first(used);
        QTRY_COMPARE_WITH_TIMEOUT(first.count(kListening), 1, kProcessMilliseconds);
        socket = first.socket();

        const QString root = sameRoot ? used : other;
        arguments.replaceInStrings(QStringLiteral("ROOT"), root);
        const auto later = start(root, arguments);
        QVERIFY(later->waitForFinished(kProcessMilliseconds));
        QVERIFY2(exitedWith(*later, 0), later->readAllStandardError().right(4000).constData());
        QTRY_COMPARE_WITH_TIMEOUT(launchCount(used), QStringLiteral("1"), waits::kProcessMs);
        if (sameRoot) {
            QTRY_COMPARE_WITH_TIMEOUT(first.count(kForwarded), 1, waits::kProcessMs);
            QVERIFY(!QFile::exists(root + QStringLiteral("/shot.png")));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(launchCount(other), QStringLiteral("1"), waits::kProcessMs);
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
            // Its launch is counted on the disk (the save queue writes it soon after) before it goes.
            QTRY_COMPARE_WITH_TIMEOUT(launchCount(root.path()), QStringLiteral("1"), kProcessMilliseconds);
        }
        QVERIFY(QFile::exists(root.path() + QStringLiteral("/instance.lock")));

        Running next(root.path());
        QTRY_COMPARE_WITH_TIMEOUT(next.count(kListening), 1, kProcessMilliseconds);
        const auto later = start(root.path(), {QStringLiteral("--first-frame")});
        QVERIFY(later->waitForFinished(kProcessMilliseconds));
        QVERIFY2(exitedWith(*later, 0), later->readAllStandardError().right(4000).constData());
        QTRY_COMPARE_WITH_TIMEOUT(next.count(kForwarded), 1, waits::kProcessMs);
        QTRY_COMPARE_WITH_TIMEOUT(launchCount(root.path()), QStringLiteral("2"), waits::kProcessMs);
    }

    // A first launch on a slow disk (each sync 1.5 s) writes its settings on the save queue, not on
    // the thread that paints: a launch made 1.5 s into that write is answered and brings the first
    // forward, exit status 0, and none of the first's syncs ran on its main thread.
    void launchDuringTheFirstLaunchsSettingsWrite()
    {
        QTemporaryDir root;
        QTemporaryDir logs;
        const QString syncs = logs.path() + QStringLiteral("/syncs.log");
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        Running first(root.path(), {{QStringLiteral("LD_PRELOAD"), QStringLiteral(TALQO_SLOW_SYNC)},
                                    {QStringLiteral("TALQO_SLOW_SYNC_MS"), QStringLiteral("1500")},
                                    {QStringLiteral("TALQO_SYNC_LOG"), syncs},
                                    {QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0")}});
        // Into the settings write by its second sync (the folder's, after the file's), which lasts
        // 1.5 s more.
        const auto logged = [&syncs] {
            QFile log(syncs);
            return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(logged() >= 2, kProcessMilliseconds);

        const Ended later = launchAndWait(root.path());
        QVERIFY(later.finished);
        QVERIFY2(later.code == 0, qPrintable(later.log.right(4000)));
        QTRY_COMPARE_WITH_TIMEOUT(first.count(kForwarded), 1, kProcessMilliseconds);
        QCOMPARE(first.process->state(), QProcess::Running);
        QFile log(syncs);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray lines = log.readAll();
        QVERIFY2(!lines.contains(" main "), lines.constData());
    }

    // A holder whose main thread is busy for longer than its listening thread waits for it: the
    // launch is told "later" and asks again, the request stays one with the main thread however
    // often it is asked, and the launch is answered once the window has come forward.
    void busyHolderIsWaitedFor()
    {
        QTemporaryDir root;
        kit::SingleInstance holder(root.path());
        QCOMPARE(holder.claim(), kit::SingleInstance::Claim::First);
        std::atomic<int> forwarded{0};
        holder.listen([&forwarded] {
            ++forwarded;
            return true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root.path() + QStringLiteral("/instance.socket")), kProcessMilliseconds);

        std::atomic<int> claimed{-1};
        std::thread later([&root, &claimed] {
            kit::SingleInstance launch(root.path());
            claimed = int(launch.claim());
        });
        // The main thread busy (nothing of its loop runs), not a wait for anything.
        QThread::msleep(kit::SingleInstance::kForwardMilliseconds + 1000);
        QCOMPARE(forwarded.load(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(claimed.load(), int(kit::SingleInstance::Claim::Forwarded), kProcessMilliseconds);
        later.join();
        QCOMPARE(forwarded.load(), 1);
    }

    // A live process holds the root but nothing answers: the launch says so and exits 1. The
    // holder is the one the kernel names, not one written into the file. A signal while the launch
    // waits (Ctrl-C, a logout) ends it at once with status 0: it has opened nothing.
    void unansweredHolder_data()
    {
        QTest::addColumn<int>("signal"); // sent while the launch waits for the root; 0: none
        QTest::newRow("waited out") << 0;
        QTest::newRow("SIGTERM while it waits") << int(SIGTERM);
        QTest::newRow("SIGINT while it waits") << int(SIGINT);
    }
    void unansweredHolder()
    {
        QFETCH(int, signal);
        QTemporaryDir root;
        const auto lock = holdLock(root.path());
        QVERIFY(lock);

        const Ended later = launchAndWait(root.path(), {QStringLiteral("--first-frame")}, signal);
        QVERIFY(later.finished);
        if (signal != 0) {
            QVERIFY2(later.code == 0, qPrintable(later.log.right(4000)));
            QVERIFY2(later.afterSignalMs >= 0 && later.afterSignalMs < kit::SingleInstance::kLockMilliseconds,
                     qPrintable(QStringLiteral("ended %1 ms after the signal").arg(later.afterSignalMs)));
            QCOMPARE(later.ours, QStringList());
        } else {
            QVERIFY2(later.code == 1, qPrintable(later.log.right(4000)));
            QCOMPARE(later.ours.size(), 1);
            QVERIFY2(later.ours[0].contains(root.path()) && later.ours[0].contains(QString::number(QCoreApplication::applicationPid()))
                         && later.ours[0].contains(QLatin1String("does not answer")),
                     qPrintable(later.ours[0]));
        }
        QVERIFY(!QFile::exists(root.path() + QStringLiteral("/Library")));
        QCOMPARE(lock->size(), 0);
    }

    // Something at instance.lock that is not the lock's own regular file keeps every launch out:
    // it says so in one line naming the root and exits 1, having opened nothing there, and the
    // lock writes nothing, through a link least of all.
    void lockThatCannotBeTakenKeepsTheLaunchOut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");  // in the launch's line
        QTest::newRow("link to a file") << QStringLiteral("link") << QStringLiteral("symbolic link");
        QTest::newRow("link to nothing") << QStringLiteral("dangling") << QStringLiteral("symbolic link");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("Is a directory");
        QTest::newRow("named pipe") << QStringLiteral("pipe") << QStringLiteral("not a regular file");
        // Modes keep root out of nothing: as root, on a file system mounted read-only.
        QTest::newRow("read-only lock file") << QStringLiteral("read-only file") << QStringLiteral("instance.lock");
        QTest::newRow("read-only root") << QStringLiteral("read-only root") << QStringLiteral("instance.lock");
    }
    void lockThatCannotBeTakenKeepsTheLaunchOut()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir top;
        const QString root = top.filePath(QStringLiteral("root"));
        const QString lock = root + QStringLiteral("/instance.lock");
        const QString target = top.filePath(QStringLiteral("precious"));
        QVERIFY(QDir().mkpath(root));
        const QByteArray rootName = QFile::encodeName(root);
        bool mounted = false;
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(rootName.constData(), MNT_DETACH);
        });
        if (kind == QLatin1String("link")) {
            QFile precious(target);
            QVERIFY(precious.open(QIODevice::WriteOnly) && precious.write("precious contents") > 0);
            precious.close();
            QVERIFY(QFile::link(target, lock));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(target, lock));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(lock));
        } else if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        } else if (::geteuid() != 0) {
            if (kind == QLatin1String("read-only file")) {
                QFile file(lock);
                QVERIFY(file.open(QIODevice::WriteOnly));
                QVERIFY(file.setPermissions(QFile::ReadOwner));
            } else {
                QVERIFY(QFile::setPermissions(root, QFile::ReadOwner | QFile::ExeOwner));
            }
        } else {
            if (::mount("tmpfs", rootName.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
                QSKIP(qPrintable(QStringLiteral("cannot mount a file system here (%1)").arg(qt_error_string(errno))));
            mounted = true;
            if (kind == QLatin1String("read-only file")) {
                QFile file(lock);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            QCOMPARE(::mount("tmpfs", rootName.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr), 0);
        }

        const Ended later = launchAndWait(root);
        QVERIFY(later.finished);
        QVERIFY2(later.code == 1, qPrintable(later.log.right(4000)));
        QCOMPARE(later.ours.size(), 1);
        QVERIFY2(later.ours[0].contains(root) && later.ours[0].contains(reason), qPrintable(later.ours[0]));
        QVERIFY(!QFile::exists(root + QStringLiteral("/Library")));
        if (kind == QLatin1String("link")) {
            QVERIFY(QFileInfo(lock).isSymLink());
            QFile precious(target);
            QVERIFY(precious.open(QIODevice::ReadOnly));
            QCOMPARE(precious.readAll(), QByteArray("precious contents"));
        }
        if (kind == QLatin1String("dangling"))
            QVERIFY(!QFileInfo::exists(target));
        if (::geteuid() != 0)
            QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Another user's process that reaches the window's socket (here its mode is opened up, as a
    // file system that keeps no modes would leave it) is not answered, and nothing comes forward.
    void anotherUserIsNotAnswered()
    {
        const auto user = otheruser::find();
        if (!user)
            QSKIP("acting as another user takes root");
        QTemporaryDir top;
        const QString root = top.filePath(QStringLiteral("root"));
        Running first(root);
        QTRY_COMPARE_WITH_TIMEOUT(first.count(kListening), 1, kProcessMilliseconds);
        const QString socket = root + QStringLiteral("/instance.socket");
        openToOthers(root, top.path());
        QCOMPARE(::chmod(QFile::encodeName(socket).constData(), 0777), 0);

        QCOMPARE(askAs(*user, socket), int(NotAnswered));
        QTRY_COMPARE_WITH_TIMEOUT(first.count("asked this one to come forward; not answered"), 1, waits::kProcessMs);
        QCOMPARE(first.count(kForwarded), 0);
        // Its own user is still answered.
        const Ended later = launchAndWait(root);
        QVERIFY2(later.code == 0, qPrintable(later.log.right(4000)));
        QTRY_COMPARE_WITH_TIMEOUT(first.count(kForwarded), 1, waits::kProcessMs);
    }

    // A socket at the root's name served by another user's process: a later launch hands over
    // nothing to it, says so and exits 1.
    void socketOfAnotherUserKeepsTheLaunchOut()
    {
        const auto user = otheruser::find();
        if (!user)
            QSKIP("acting as another user takes root");
        QTemporaryDir top;
        const QString root = top.filePath(QStringLiteral("root"));
        QVERIFY(QDir().mkpath(root));
        openToOthers(root, top.path());
        const auto lock = holdLock(root);
        QVERIFY(lock);
        const ServedByOtherUser other(*user, root + QStringLiteral("/instance.socket"));
        QVERIFY(other.serving);

        const Ended later = launchAndWait(root);
        QVERIFY(later.finished);
        QVERIFY2(later.code == 1, qPrintable(later.log.right(4000)));
        QCOMPARE(later.ours.size(), 1);
        QVERIFY2(later.ours[0].contains(root) && later.ours[0].contains(QLatin1String("another user")), qPrintable(later.ours[0]));
    }

    // Where the root's path is too long for a socket beside it, the socket is a file in a folder
    // of the user's alone (never a name anyone may take): $XDG_RUNTIME_DIR when it is such a
    // folder, else kit-<uid> in the temporary folder. Another user cannot even connect.
    void socketOfALongRootIsPrivate_data()
    {
        QTest::addColumn<QString>("runtime");  // "" unset, else the mode of a runtime folder made for the case
        QTest::addColumn<bool>("inRuntime");
        QTest::newRow("no runtime folder") << QString() << false;
        QTest::newRow("runtime folder of the user's alone") << QStringLiteral("700") << true;
        QTest::newRow("runtime folder others may enter") << QStringLiteral("755") << false;
    }
    void socketOfALongRootIsPrivate()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, inRuntime);
        QTemporaryDir top;
        QTemporaryDir runtimeDir;
        const QString root = top.filePath(QString(120, u'r'));
        Variables variables{{QStringLiteral("XDG_RUNTIME_DIR"), QString()}};
        if (!runtime.isEmpty()) {
            QCOMPARE(::chmod(QFile::encodeName(runtimeDir.path()).constData(), mode_t(runtime.toUInt(nullptr, 8))), 0);
            variables[QStringLiteral("XDG_RUNTIME_DIR")] = runtimeDir.path();
        }
        // A killed window leaves its socket; one outside the root goes with the case.
        QString socket;
        const auto removeSocket = qScopeGuard([&socket] { QFile::remove(socket); });
        Running first(root, variables);
        QTRY_COMPARE_WITH_TIMEOUT(first.count(kListening), 1, kProcessMilliseconds);
        socket = first.socket();
        const QString folder = QFileInfo(socket).path();
        QCOMPARE(folder, inRuntime ? runtimeDir.path() : QDir::tempPath() + QStringLiteral("/kit-") + QString::number(::geteuid()));
        struct stat status {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &status), 0);
        QVERIFY(S_ISDIR(status.st_mode));
        QCOMPARE(status.st_uid, ::geteuid());
        QCOMPARE(status.st_mode & 077, 0u);
        QCOMPARE(::lstat(QFile::encodeName(socket).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        if (const auto user = otheruser::find())
            QCOMPARE(askAs(*user, socket), int(CannotConnect));
        QCOMPARE(first.count(kForwarded), 0);

        const auto later = start(root, {QStringLiteral("--first-frame")}, variables);
        QVERIFY(later->waitForFinished(kProcessMilliseconds));
        QVERIFY2(exitedWith(*later, 0), later->readAllStandardError().right(4000).constData());
        QTRY_COMPARE_WITH_TIMEOUT(first.count(kForwarded), 1, waits::kProcessMs);
    }
};

QTEST_MAIN(InstanceTest)
#include "tst_instance.moc"
