#include "kit/core/AtomicFile.h"

#include "kit/core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kit {

namespace {
struct FileState {
    std::mutex writing;         // one writer per file
    quint64 reserved = 0;       // guarded by the registry lock
    quint64 committed = 0;      // guarded by `writing`
    quint64 settled = 0;        // the newest place written or dropped; guarded by `writing`
    std::condition_variable settledChanged;
};

// Never destroyed: user defaults may still be written while the process exits.
QBasicMutex registryLock;
QHash<QString, std::shared_ptr<FileState>>& registry()
{
    static auto* files = new QHash<QString, std::shared_ptr<FileState>>;
    return *files;
}

// QSaveFile writes NAME.XXXXXX beside the file, six letters or digits, then renames it.
void removeStaleTemporaries(const QString& path)
{
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QLatin1Char('.');
    QDir folder = info.dir();
    const QStringList names =
        folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QStringView suffix = QStringView(name).sliced(prefix.size());
        const bool generated = std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        });
        if (generated && folder.remove(name))
            qCInfo(lcKit) << "removed a temporary an interrupted write left:" << name;
    }
}

QString canonical(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

std::shared_ptr<FileState> stateFor(const QString& path)
{
    auto& state = registry()[path];
    if (!state)
        state = std::make_shared<FileState>();
    return state;
}
} // namespace

AtomicFile::Ticket AtomicFile::reserve(const QString& path)
{
    const QString key = canonical(path);
    QMutexLocker lock(&registryLock);
    return {key, ++stateFor(key)->reserved};
}

AtomicFile::Result AtomicFile::commit(const Ticket& ticket, const QByteArray& bytes)
{
    std::shared_ptr<FileState> state;
    {
        QMutexLocker lock(&registryLock);
        state = stateFor(ticket.path);
    }
    std::lock_guard writing(state->writing);
    const auto settle = [&](Result result) {
        state->settled = std::max(state->settled, ticket.sequence);
        state->settledChanged.notify_all();
        return result;
    };
    if (ticket.sequence < state->committed)
        return settle(Result::Superseded);

    removeStaleTemporaries(ticket.path);
    QSaveFile file(ticket.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCDebug(lcKit) << "could not write" << QFileInfo(ticket.path).fileName() << file.errorString();
        return settle(Result::Failed);
    }
    state->committed = ticket.sequence;
    return settle(Result::Written);
}

bool AtomicFile::waitForReserved(const QString& path, int timeoutMs)
{
    std::shared_ptr<FileState> state;
    quint64 newest = 0;
    {
        QMutexLocker lock(&registryLock);
        const auto found = registry().constFind(canonical(path));
        if (found == registry().constEnd())
            return true;
        state = *found;
        newest = state->reserved;
    }
    // A later place settles the earlier ones: they are dropped when they come.
    std::unique_lock writing(state->writing);
    return state->settledChanged.wait_for(writing, std::chrono::milliseconds(timeoutMs),
                                          [&] { return state->settled >= newest; });
}

bool AtomicFile::moveAside(const QString& path)
{
    const QString aside = path + QStringLiteral(".damaged");
    if (QFile::exists(aside)) {
        const QString earlier = aside + QStringLiteral(".1");
        QFile::remove(earlier);
        QFile::rename(aside, earlier);
    }
    if (!QFile::rename(path, aside)) {
        qCWarning(lcKit) << "could not move aside" << QFileInfo(path).fileName();
        return false;
    }
    qCWarning(lcKit) << QFileInfo(path).fileName() << "could not be read; kept as" << QFileInfo(aside).fileName();
    return true;
}

} // namespace kit
