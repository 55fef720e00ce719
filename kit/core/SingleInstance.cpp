#include "kit/core/SingleInstance.h"

#include "kit/core/LocalChannel.h"
#include "kit/core/Log.h"
#include "kit/core/Plugin.h"
#include "kit/core/Termination.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace kit {

namespace {
// Between two looks at a lock whose holder has not answered yet (it may still be launching).
constexpr int kRetryMilliseconds = 25;

const QString kLockName = QStringLiteral("instance.lock");

[[nodiscard]] bool fitsSocketAddress(const QString& path)
{
    return size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

// A folder no one but this user may enter: a folder itself (not a link to one), this user's, with
// no rights for anyone else.
[[nodiscard]] bool isPrivateFolder(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
           && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Where this user's sockets go when the data folder's path is too long for one: $XDG_RUNTIME_DIR,
// made for that, else `kit-<uid>` in the temporary folder, made here. Empty, with `problem`, when
// neither is this user's alone.
QString socketFolder(QString& problem)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QString own = QDir::tempPath() + QStringLiteral("/kit-") + QString::number(::geteuid());
    const QByteArray name = QFile::encodeName(own);
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        problem = QStringLiteral("cannot make %1 (%2)").arg(own, qt_error_string(errno));
        return {};
    }
    if (!isPrivateFolder(name)) {
        problem = QStringLiteral("%1 is not a folder of this user's alone").arg(own);
        return {};
    }
    return own;
}

// Watches the application for its quit event (a last window closed, a quit asked for, a signal).
// A filter on the application sees every event: it only compares the type.
class QuitWatch final : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Quit && object == QCoreApplication::instance())
            SingleInstance::quitting();
        return false;
    }
};

// Whether this process is quitting, and how to tell the instance answering launches so.
std::mutex quitLock;
bool processQuitting = false;
std::function<void()> tellAnswering;
} // namespace

// Between the listening thread, which waits for the main thread's word, and the main thread.
struct SingleInstance::Handover {
    std::mutex lock;
    std::condition_variable changed;
    bool quitting = false;
    quint64 asked = 0;    // requests handed to the main thread
    quint64 answered = 0; // the newest the main thread has answered
    bool cameForward = false;

    // Under `lock`. A signal begins the quit the moment it arrives, before the main thread has got
    // to it (it may be busy): from then on nothing comes forward, as the window is about to go.
    [[nodiscard]] bool isQuitting() const { return quitting || Termination::hasBegun(); }

    void quit()
    {
        std::lock_guard guard(lock);
        quitting = true;
        changed.notify_all();
    }
};

SingleInstance::SingleInstance(const QString& folder)
    : folder(folder)
    , lockPath(folder + QLatin1Char('/') + kLockName)
{
}

void SingleInstance::quitting()
{
    Termination::begin();
    std::function<void()> tell;
    {
        std::lock_guard guard(quitLock);
        processQuitting = true;
        tell = tellAnswering;
    }
    if (tell)
        tell();
}

SingleInstance::~SingleInstance()
{
    if (handover) {
        {
            std::lock_guard guard(quitLock);
            tellAnswering = nullptr;
        }
        handover->quit();
    }
    if (listener) {
        listener->quit();
        listener->wait();
    }
    // Not removed: a launch may have it open already, and would then lock a file no one else sees.
    if (lockFd >= 0)
        ::close(lockFd);
}

SingleInstance::Lock SingleInstance::tryLock()
{
    if (lockFd < 0) {
        // flock needs the file open, nothing more: never through a link, never waiting on a pipe,
        // never truncated or written. Opened for writing, so that only who may write the folder's
        // files may hold it.
        const int fd = ::open(QFile::encodeName(lockPath).constData(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0) {
            refused = errno == ELOOP
                          ? kLockName + QStringLiteral(" there is a symbolic link, which the lock never follows; remove it")
                          : QStringLiteral("cannot open %1 there (%2)").arg(kLockName, qt_error_string(errno));
            return Lock::Failed;
        }
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            refused = kLockName + QStringLiteral(" there is not a regular file; remove it");
            return Lock::Failed;
        }
        lockFd = fd;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
        locked = true;
        return Lock::Taken;
    }
    if (errno == EWOULDBLOCK)
        return Lock::Held;
    refused = QStringLiteral("cannot lock %1 there (%2)").arg(kLockName, qt_error_string(errno));
    return Lock::Failed;
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!QDir().mkpath(folder)) {
        refused = QStringLiteral("cannot make the folder");
        return Claim::Refused;
    }
    QDeadlineTimer deadline(kLockMilliseconds);
    QDeadlineTimer nextAsk; // expired: ask at once
    bool toldQuitting = false;
    bool toldLater = false;
    std::shared_ptr<LocalChannel> channel;
    QString name;
    for (;;) {
        const Lock taken = tryLock();
        if (taken == Lock::Taken)
            return Claim::First;
        // Running without the lock would let a second launch save over this one's files.
        if (taken == Lock::Failed)
            return Claim::Refused;
        if (nextAsk.hasExpired()) {
            if (name.isEmpty() && (name = channelName()).isEmpty())
                return Claim::Refused;
            if (!channel)
                channel = loadPlugin<LocalChannel>(QStringLiteral("localsocket"));
            uint user = 0;
            const LocalChannel::Reply reply =
                channel ? channel->ask(name, int(deadline.remainingTime()), &user) : LocalChannel::Reply::None;
            if (reply == LocalChannel::Reply::Answered)
                return Claim::Forwarded;
            if (reply == LocalChannel::Reply::OtherUser) {
                refused = QStringLiteral("its socket %1 is served by a process of another user (uid %2)").arg(name).arg(user);
                return Claim::Refused;
            }
            // A holder that is alive is never given up on: one whose window cannot come forward
            // yet (its main thread busy) is asked again at once, and one on its way out, which may
            // take long over its saves (a slow disk), now and then; the lock is looked at between.
            if (reply == LocalChannel::Reply::Later) {
                if (!std::exchange(toldLater, true))
                    qCInfo(lcKit) << "the process holding this data folder is busy: waiting for it to come forward";
                deadline.setRemainingTime(kLockMilliseconds);
            } else if (reply == LocalChannel::Reply::Quitting) {
                if (!std::exchange(toldQuitting, true))
                    qCInfo(lcKit) << "the process holding this data folder is quitting: waiting for it to go";
                deadline.setRemainingTime(kLockMilliseconds);
                nextAsk.setRemainingTime(kQuittingAskMilliseconds);
            }
        }
        if (deadline.hasExpired())
            return Claim::Unanswered;
        QThread::msleep(kRetryMilliseconds);
    }
}

void SingleInstance::listen(std::function<bool()> forward)
{
    if (listener || !locked)
        return;
    const QString name = channelName();
    if (name.isEmpty()) {
        qCWarning(lcKit).noquote() << "cannot answer later launches on this data folder: they will fail;" << refused;
        return;
    }
    auto* app = QCoreApplication::instance();
    handover = std::make_shared<Handover>();
    // From the quit on, a launch is told so and waits for the lock instead.
    {
        std::lock_guard guard(quitLock);
        tellAnswering = [handover = handover] { handover->quit(); };
        if (processQuitting)
            handover->quit();
    }
    auto* watch = new QuitWatch;
    watch->setParent(app);
    app->installEventFilter(watch);
    QObject::connect(app, &QCoreApplication::aboutToQuit, watch, &SingleInstance::quitting);

    using Reply = LocalChannel::Reply;
    // Answered here, on the listening thread, whatever the main thread is doing: it comes forward
    // when it can, and a launch told "later" asks again meanwhile; one request at a time waits
    // for it, however many launches ask.
    const auto comeForward = [handover = handover, forward = std::move(forward), app] {
        std::unique_lock guard(handover->lock);
        if (handover->isQuitting())
            return Reply::Quitting;
        if (handover->answered >= handover->asked) {
            const quint64 request = ++handover->asked;
            QMetaObject::invokeMethod(app, [handover, forward, request] {
                std::unique_lock guard(handover->lock);
                const bool quitting = handover->isQuitting();
                guard.unlock();
                if (!quitting)
                    qCInfo(lcKit) << "a later launch on this data folder asked this one to come forward";
                const bool came = !quitting && forward();
                guard.lock();
                handover->answered = std::max(handover->answered, request);
                handover->cameForward = came;
                handover->changed.notify_all();
            }, Qt::QueuedConnection);
        }
        const quint64 request = handover->asked;
        handover->changed.wait_for(guard, std::chrono::milliseconds(kForwardMilliseconds),
                                   [&] { return handover->isQuitting() || handover->answered >= request; });
        // A quit begun while the window came forward takes it away again: the launch waits instead.
        if (handover->isQuitting())
            return Reply::Quitting;
        if (handover->answered < request)
            return Reply::Later;
        return handover->cameForward ? Reply::Answered : Reply::None;
    };
    listener.reset(QThread::create([name, comeForward] {
        const auto channel = loadPlugin<LocalChannel>(QStringLiteral("localsocket"));
        const bool listening = channel && channel->listen(name, comeForward);
        if (!listening) {
            qCWarning(lcKit) << "cannot answer later launches on this data folder: they will fail";
            return;
        }
        qCDebug(lcKit).noquote() << "answering later launches on this data folder at" << name;
        QEventLoop loop;
        loop.exec(); // until the destructor quits the thread
    }));
    listener->start();
}

qint64 SingleInstance::holder() const
{
    // The kernel lists every flock with its process and file: "1: FLOCK  ADVISORY  WRITE 23107
    // fe:00:10952952 0 EOF" (device numbers in hex); a waiter's line has "->" after the number.
    struct stat status {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (lockFd < 0 || ::fstat(lockFd, &status) != 0 || !locks.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK")
            continue;
        const QList<QByteArray> file = fields[5].split(':');
        if (file.size() != 3)
            continue;
        bool read[3] = {};
        const uint fileMajor = file[0].toUInt(&read[0], 16);
        const uint fileMinor = file[1].toUInt(&read[1], 16);
        const qulonglong inode = file[2].toULongLong(&read[2]);
        if (read[0] && read[1] && read[2] && fileMajor == major(status.st_dev) && fileMinor == minor(status.st_dev)
            && inode == status.st_ino)
            return fields[4].toLongLong();
    }
    return 0;
}

QString SingleInstance::channelName()
{
    // Beside the lock, where the path fits a socket address; else in this user's private folder,
    // named after the folder, the same for every spelling of it.
    const QFileInfo info(folder);
    const QString path = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QString beside = path + QStringLiteral("/instance.socket");
    if (fitsSocketAddress(beside))
        return beside;
    QString problem;
    const QString place = socketFolder(problem);
    const QString name = place + QStringLiteral("/kit-instance-")
                         + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32))
                         + QStringLiteral(".socket");
    if (place.isEmpty())
        refused = QStringLiteral("no private folder for its socket: ") + problem;
    else if (!fitsSocketAddress(name))
        refused = QStringLiteral("the socket path %1 is too long").arg(name);
    else
        return name;
    return {};
}

} // namespace kit
