#include "kit/core/SingleInstance.h"

#include "kit/core/LocalChannel.h"
#include "kit/core/Log.h"
#include "kit/core/Plugin.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>

namespace kit {

namespace {
// Between two looks at a lock whose holder has not answered yet (it may still be launching).
constexpr int kRetryMilliseconds = 25;
} // namespace

SingleInstance::SingleInstance(const QString& folder)
    : folder(folder)
    , lockPath(folder + QStringLiteral("/instance.lock"))
{
}

SingleInstance::~SingleInstance()
{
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
    if (lockFd < 0)
        lockFd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0)
        return Lock::Failed;
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Lock::Held : Lock::Failed;
    // The holder's process, for a later launch's message; not synced to disk, as the lock is not.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(lockFd, 0) != 0 || ::pwrite(lockFd, pid.constData(), size_t(pid.size()), 0) != pid.size())
        qCDebug(lcKit) << "cannot note this process in" << lockPath;
    locked = true;
    return Lock::Taken;
}

SingleInstance::Claim SingleInstance::claim()
{
    QDir().mkpath(folder);
    const QDeadlineTimer deadline(kAnswerMilliseconds);
    std::shared_ptr<LocalChannel> channel;
    for (;;) {
        const Lock taken = tryLock();
        if (taken == Lock::Taken)
            return Claim::First;
        if (taken == Lock::Failed) {
            // An unwritable folder: the stores will say so; a lock cannot keep a second launch out.
            qCWarning(lcKit) << "cannot lock" << lockPath << "- a second launch on it is not kept out";
            return Claim::First;
        }
        if (!channel)
            channel = loadPlugin<LocalChannel>(QStringLiteral("localsocket"));
        if (channel && channel->ask(channelName(), int(deadline.remainingTime())))
            return Claim::Forwarded;
        if (deadline.hasExpired())
            return Claim::Unanswered;
        QThread::msleep(kRetryMilliseconds);
    }
}

void SingleInstance::listen(std::function<void()> forward)
{
    if (listener || !locked)
        return;
    auto* app = QCoreApplication::instance();
    listener.reset(QThread::create([name = channelName(), forward = std::move(forward), app] {
        const auto channel = loadPlugin<LocalChannel>(QStringLiteral("localsocket"));
        const bool listening = channel && channel->listen(name, [forward, app] {
            QMetaObject::invokeMethod(app, [forward] {
                qCInfo(lcKit) << "a later launch on this data folder asked this one to come forward";
                forward();
            }, Qt::QueuedConnection);
        });
        if (!listening) {
            qCWarning(lcKit) << "cannot answer later launches on this data folder: they will fail";
            return;
        }
        qCDebug(lcKit) << "answering later launches on this data folder";
        QEventLoop loop;
        loop.exec(); // until the destructor quits the thread
    }));
    listener->start();
}

qint64 SingleInstance::holder() const
{
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine(32).trimmed().toLongLong();
}

QString SingleInstance::channelName() const
{
    // Beside the lock, where the path fits a socket address; else a name without a file (a killed
    // holder leaves nothing behind), the same for every spelling of the folder, one per user.
    const QString beside = QFileInfo(folder).absoluteFilePath() + QStringLiteral("/instance.socket");
    if (size_t(QFile::encodeName(beside).size()) < sizeof(sockaddr_un::sun_path))
        return beside;
    QByteArray key = QFileInfo(folder).canonicalFilePath().toUtf8();
    key += '\0' + QByteArray::number(qulonglong(::getuid()));
    return QStringLiteral("kit-instance-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

} // namespace kit
