#include "kit/core/SingleInstance.h"

#include "kit/core/LocalChannel.h"
#include "kit/core/Log.h"
#include "kit/core/Plugin.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace kit {

namespace {
// Between two looks at a lock whose holder has not answered yet (it may still be launching).
constexpr int kRetryMilliseconds = 25;
} // namespace

SingleInstance::SingleInstance(const QString& folder)
    : folder(folder)
    , lock(folder + QStringLiteral("/instance.lock"))
{
    // Held only while its process lives, however long that is.
    lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (listener) {
        listener->quit();
        listener->wait();
    }
}

SingleInstance::Claim SingleInstance::claim()
{
    QDir().mkpath(folder);
    const QDeadlineTimer deadline(kAnswerMilliseconds);
    std::shared_ptr<LocalChannel> channel;
    for (int wait = 0;; wait = kRetryMilliseconds) {
        if (lock.tryLock(wait))
            return Claim::First;
        if (lock.error() != QLockFile::LockFailedError) {
            // An unwritable folder: the stores will say so; a lock cannot keep a second launch out.
            qCWarning(lcKit) << "cannot take the lock in" << folder << "- a second launch on it is not kept out";
            return Claim::First;
        }
        if (!channel)
            channel = loadPlugin<LocalChannel>(QStringLiteral("localsocket"));
        if (channel && channel->ask(channelName(), int(deadline.remainingTime())))
            return Claim::Forwarded;
        if (deadline.hasExpired())
            return Claim::Unanswered;
    }
}

void SingleInstance::listen(std::function<void()> forward)
{
    if (listener || !lock.isLocked())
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
    qint64 pid = 0;
    QString host;
    QString program;
    return lock.getLockInfo(&pid, &host, &program) ? pid : 0;
}

QString SingleInstance::channelName() const
{
    // Short enough for a socket path, the same for every spelling of the folder, and one per user.
    QByteArray key = QFileInfo(folder).canonicalFilePath().toUtf8();
    key += '\0' + QByteArray::number(qulonglong(::getuid()));
    return QStringLiteral("kit-instance-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

} // namespace kit
