#include "kit/core/AtomicFile.h"

#include "kit/core/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <set>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <climits>
#include <memory>
#include <optional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kit {

namespace {
struct FileState {
    std::mutex writing;         // one writer per file
    // The rest is guarded by the registry lock.
    quint64 reserved = 0;
    quint64 committed = 0;
    std::set<quint64> unsettled; // places reserved and neither written, refused nor dropped yet

    // Whether a read now sees every place up to `newest`: each one not settled yet is older than
    // the newest written, so it is dropped when it comes.
    [[nodiscard]] bool settledUpTo(quint64 newest) const
    {
        const auto open = unsettled.lower_bound(committed);
        return open == unsettled.end() || *open > newest;
    }
};

// Never destroyed: user defaults may still be written while the process exits.
std::mutex& registryLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
// Told of every place settled, for those waiting.
std::condition_variable& settledChanged()
{
    static auto* changed = new std::condition_variable;
    return *changed;
}
QHash<QString, std::shared_ptr<FileState>>& registry()
{
    static auto* files = new QHash<QString, std::shared_ptr<FileState>>;
    return *files;
}

constexpr int kTemporaryAttempts = 100;
constexpr int kMaxLinks = 40;  // as the system allows in one path

// A write goes to .NAME.tmp-XXXXXX beside the file (six letters or digits), hidden and marked so
// that no file a person keeps there is taken for one, and is then renamed over the file.
constexpr QLatin1StringView kTemporaryMark(".tmp-");
constexpr int kTemporaryLetters = 6;

QString temporaryPrefix(const QString& fileName) { return QLatin1Char('.') + fileName + kTemporaryMark; }

QByteArray temporarySuffix()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(kTemporaryLetters, Qt::Uninitialized);
    for (char& c : suffix)
        c = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    return suffix;
}

// Removes what killed writes of the file left: regular files named exactly as a write names its
// temporary, never a link, a folder or any other name (NAME.XXXXXX of earlier versions included,
// as a person's copy may be named so too).
void removeStaleTemporaries(const QString& path)
{
    const QFileInfo info(path);
    const QString prefix = temporaryPrefix(info.fileName());
    const QDir folder = info.dir();
    // Compared as they are: a stored name may hold what a name filter takes for a wildcard.
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!name.startsWith(prefix))
            continue;
        const QStringView suffix = QStringView(name).sliced(prefix.size());
        const bool generated = suffix.size() == kTemporaryLetters && std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        });
        const QByteArray found = QFile::encodeName(folder.filePath(name));
        struct stat status {};
        if (generated && ::lstat(found.constData(), &status) == 0 && S_ISREG(status.st_mode) && ::unlink(found.constData()) == 0)
            qCInfo(lcKit) << "removed a temporary an interrupted write left:" << name;
    }
}

QString canonical(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The path with every link in it resolved. A link is followed only when it is this user's (or
// the system's): the kernel's protected-symlinks rule, kept in any folder, as another user who
// may write a folder of the path could have put it there. Empty when a link is anyone else's, or
// there are more links than the system follows.
std::optional<QString> followOwnLinks(const QString& path)
{
    QStringList rest = canonical(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved;
    int links = 0;
    while (!rest.isEmpty()) {
        const QString part = rest.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            resolved.truncate(std::max<qsizetype>(0, resolved.lastIndexOf(QLatin1Char('/'))));
            continue;
        }
        const QString next = resolved + QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(next);
        struct stat status {};
        if (::lstat(name.constData(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            resolved = next;
            continue;
        }
        if ((status.st_uid != ::geteuid() && status.st_uid != 0) || ++links > kMaxLinks)
            return std::nullopt;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            return std::nullopt;
        target.truncate(length);
        if (target.startsWith('/'))
            resolved.clear();
        rest = QFile::decodeName(target).split(QLatin1Char('/'), Qt::SkipEmptyParts) + rest;
    }
    return resolved.isEmpty() ? QStringLiteral("/") : resolved;
}

// Whether something other than a regular file is at the path, links followed.
bool holdsNonRegular(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

// A link with nothing behind it is still a name in use.
bool nameTaken(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Reported once per path.
void reportOnce(const QString& path, const char* what)
{
    static QBasicMutex reportedLock;
    static auto* reported = new QSet<QString>;
    QMutexLocker lock(&reportedLock);
    if (!reported->contains(path)) {
        reported->insert(path);
        qCWarning(lcKit) << QFileInfo(path).fileName() << what;
    }
}

AtomicFile::Contents notRegular(const QString& path)
{
    reportOnce(path, "is not a regular file; left where it is and not read");
    return {AtomicFile::Contents::Status::NotRegular, {}};
}

// Another user's link: never read nor written through, as something that is not a file.
AtomicFile::Contents foreignLink(const QString& path)
{
    reportOnce(path, "is, or lies behind, a symbolic link of another user (or a loop of links); left where it is, never read or written through");
    return {AtomicFile::Contents::Status::NotRegular, {}};
}

QString systemError(const char* step)
{
    const int error = errno;
    return QString::fromLatin1(step) + QStringLiteral(": ") + qt_error_string(error);
}

// Writes the bytes to a new temporary beside the file, unbuffered, syncs it and renames it over
// the file, so the file changes only once every byte is on the disk. Empty, or what failed.
QString replace(const QString& path, const QByteArray& bytes, bool ownerOnly)
{
    const mode_t mode = ownerOnly ? S_IRUSR | S_IWUSR : 0666;
    struct stat previous {};
    const QByteArray name = QFile::encodeName(path);
    const QFileInfo info(path);
    const bool keepMode = !ownerOnly && ::stat(name.constData(), &previous) == 0;
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < kTemporaryAttempts; ++attempt) {
        temporary = QFile::encodeName(info.dir().filePath(temporaryPrefix(info.fileName()))) + temporarySuffix();
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return systemError("create");
    QString failure;
    if (keepMode && ::fchmod(fd, previous.st_mode & 07777) != 0)
        failure = systemError("set the mode");
    for (qsizetype done = 0; failure.isEmpty() && done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failure = systemError("write");
        else
            done += written;
    }
    if (failure.isEmpty() && ::fsync(fd) != 0)
        failure = systemError("sync");
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && failure.isEmpty())
        failure = systemError("close");
    if (failure.isEmpty() && ::rename(temporary.constData(), name.constData()) != 0)
        failure = systemError("rename");
    if (!failure.isEmpty()) {
        ::unlink(temporary.constData());
        return failure;
    }
    // The new name lasts once its folder is synced; the file itself is whole either way.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

std::shared_ptr<FileState> stateFor(const QString& path)
{
    auto& state = registry()[path];
    if (!state)
        state = std::make_shared<FileState>();
    return state;
}

std::shared_ptr<FileState> lockedStateFor(const QString& path)
{
    std::lock_guard lock(registryLock());
    return stateFor(path);
}

void warnKept(const QString& path, const QString& reason, const AtomicFile::Rules& rules)
{
    qCWarning(rules.log).noquote() << "could not write" << QFileInfo(path).fileName()
                                   << "(" + reason + "); it keeps what it held";
}

// Marks a place as written or dropped, for those waiting on the file; `written` makes it the
// newest content of the file.
void settle(FileState& state, quint64 sequence, bool written)
{
    {
        std::lock_guard lock(registryLock());
        state.unsettled.erase(sequence);
        if (written)
            state.committed = std::max(state.committed, sequence);
    }
    settledChanged().notify_all();
}

// Whether the place is older than the newest one written.
bool superseded(const FileState& state, quint64 sequence)
{
    std::lock_guard lock(registryLock());
    return sequence < state.committed;
}
} // namespace

struct AtomicFile::Ticket::Place {
    QString path;
    quint64 sequence = 0;
    std::atomic<bool> settled{false};

    Place(QString path, quint64 sequence) : path(std::move(path)), sequence(sequence) {}
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place()
    {
        if (settled.load())
            return;
        qCDebug(lcKit) << "a save of" << QFileInfo(path).fileName() << "was dropped before it was written";
        settle(*lockedStateFor(path), sequence, false);
    }
};

namespace {
// Settles the ticket's place once, whichever copy of it does: false when it was already.
bool claimSettling(const AtomicFile::Ticket& ticket)
{
    return !ticket.place || !ticket.place->settled.exchange(true);
}
} // namespace

AtomicFile::Ticket AtomicFile::reserve(const QString& path)
{
    const QString key = canonical(path);
    quint64 sequence = 0;
    {
        std::lock_guard lock(registryLock());
        FileState& state = *stateFor(key);
        sequence = ++state.reserved;
        state.unsettled.insert(sequence);
    }
    return {key, sequence, std::make_shared<Ticket::Place>(key, sequence)};
}

AtomicFile::Result AtomicFile::commit(const Ticket& ticket, const QByteArray& bytes, const Rules& rules)
{
    if (!claimSettling(ticket))
        return Result::Superseded;
    const std::shared_ptr<FileState> state = lockedStateFor(ticket.path);
    std::lock_guard writing(state->writing);
    const auto settled = [&](Result result) {
        settle(*state, ticket.sequence, result == Result::Written);
        return result;
    };
    if (superseded(*state, ticket.sequence))
        return settled(Result::Superseded);

    const std::optional<QString> target = followOwnLinks(ticket.path);
    if (!target) {
        foreignLink(ticket.path);
        return settled(Result::Failed);
    }
    // Writing would follow a link into a device or replace a pipe someone put there.
    if (holdsNonRegular(*target)) {
        qCDebug(lcKit) << "did not write" << QFileInfo(ticket.path).fileName() << "over something that is not a regular file";
        return settled(Result::Failed);
    }
    const auto kept = [&](const QString& reason) {
        warnKept(ticket.path, reason, rules);
        return settled(Result::Failed);
    };
    // Its reader would refuse the file and move it aside: what it held now would be lost too.
    if (bytes.size() > rules.maxBytes)
        return kept(QStringLiteral("%1 bytes, more than its reader takes (%2)").arg(bytes.size()).arg(rules.maxBytes));
    removeStaleTemporaries(*target);
    const QString failure = replace(*target, bytes, rules.ownerOnly);
    if (!failure.isEmpty())
        return kept(failure);
    return settled(Result::Written);
}

AtomicFile::Result AtomicFile::refuse(const Ticket& ticket, const QString& reason, const Rules& rules)
{
    if (!claimSettling(ticket))
        return Result::Superseded;
    const std::shared_ptr<FileState> state = lockedStateFor(ticket.path);
    std::lock_guard writing(state->writing);
    const bool older = superseded(*state, ticket.sequence);
    settle(*state, ticket.sequence, false);
    if (older)
        return Result::Superseded;
    warnKept(ticket.path, reason, rules);
    return Result::Failed;
}

namespace {
// Waits until `settled` holds, at most until `deadline`; looked at again at every settling.
template <typename Predicate>
bool waitUntil(Predicate settled, const QDeadlineTimer& deadline)
{
    std::unique_lock lock(registryLock());
    if (deadline.isForever()) {
        settledChanged().wait(lock, settled);
        return true;
    }
    return settledChanged().wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()), settled);
}
} // namespace

bool AtomicFile::waitForReserved(const QString& path, int timeoutMs)
{
    std::shared_ptr<FileState> state;
    quint64 newest = 0;
    {
        std::lock_guard lock(registryLock());
        const auto found = registry().constFind(canonical(path));
        if (found == registry().constEnd())
            return true;
        state = *found;
        newest = state->reserved;
    }
    return waitUntil([&] { return state->settledUpTo(newest); }, QDeadlineTimer(timeoutMs));
}

bool AtomicFile::waitForAllReserved(int timeoutMs)
{
    // Each file's newest place as it is at every look: one reserved meanwhile is waited for too.
    return waitUntil(
        [] {
            const auto& files = registry();
            return std::all_of(files.cbegin(), files.cend(), [](const auto& state) { return state->settledUpTo(state->reserved); });
        },
        QDeadlineTimer(timeoutMs));
}

AtomicFile::Contents AtomicFile::read(const QString& path, qint64 maxBytes)
{
    using Status = Contents::Status;
    const std::optional<QString> target = followOwnLinks(path);
    if (!target)
        return foreignLink(path);
    // Its links are resolved: one put there since is not followed.
    const QByteArray name = QFile::encodeName(*target);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {Status::Missing, {}};
        if (errno == ELOOP)
            return notRegular(path);
        // A regular file we may not open is unreadable; a socket or a loop of links is no file.
        struct stat status {};
        const bool regular = ::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode);
        return regular ? Contents{Status::Unreadable, {}} : notRegular(path);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return notRegular(path);
    }
    Contents contents{Status::Unreadable, {}};
    if (status.st_size <= maxBytes) {
        // One byte more than allowed tells a file that grew past the limit since fstat.
        QByteArray bytes(qsizetype(status.st_size) + 1, Qt::Uninitialized);
        qsizetype length = 0;
        for (;;) {
            if (length == bytes.size()) {
                if (length > maxBytes)
                    break;
                bytes.resize(std::min<qsizetype>(qsizetype(maxBytes) + 1, 2 * length));
            }
            const ssize_t got = ::read(fd, bytes.data() + length, size_t(bytes.size() - length));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (got == 0) {
                    bytes.truncate(length);
                    contents = {Status::Read, std::move(bytes)};
                }
                break;
            }
            length += got;
        }
    }
    ::close(fd);
    return contents;
}

bool AtomicFile::moveAside(const QString& path)
{
    const QString aside = path + QStringLiteral(".damaged");
    auto copy = [&](int n) { return n == 0 ? aside : aside + QLatin1Char('.') + QString::number(n); };
    // Every copy moves one number up, from the first free number down, so none is written over.
    int free = 0;
    while (nameTaken(copy(free)))
        ++free;
    for (int n = free; n > 0; --n) {
        if (!QFile::rename(copy(n - 1), copy(n))) {
            qCWarning(lcKit) << "could not move aside" << QFileInfo(path).fileName();
            return false;
        }
    }
    if (!QFile::rename(path, aside)) {
        qCWarning(lcKit) << "could not move aside" << QFileInfo(path).fileName();
        return false;
    }
    qCWarning(lcKit) << QFileInfo(path).fileName() << "could not be read; kept as" << QFileInfo(aside).fileName();
    return true;
}

} // namespace kit
