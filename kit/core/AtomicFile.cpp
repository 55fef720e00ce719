#include "kit/core/AtomicFile.h"

#include "kit/core/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <memory>

namespace kit {

namespace {
struct FileState {
    QMutex writing;             // one writer per file
    quint64 reserved = 0;       // guarded by the registry lock
    quint64 committed = 0;      // guarded by `writing`
};

// Never destroyed: user defaults may still be written while the process exits.
QBasicMutex registryLock;
QHash<QString, std::shared_ptr<FileState>>& registry()
{
    static auto* files = new QHash<QString, std::shared_ptr<FileState>>;
    return *files;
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
    QMutexLocker writing(&state->writing);
    if (ticket.sequence < state->committed)
        return Result::Superseded;

    QSaveFile file(ticket.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCDebug(lcKit) << "could not write" << QFileInfo(ticket.path).fileName() << file.errorString();
        return Result::Failed;
    }
    state->committed = ticket.sequence;
    return Result::Written;
}

} // namespace kit
