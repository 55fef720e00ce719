/*
 * Keeps keychain entries in one JSON file per home directory, as {"items": [...]} with one
 * service, account and password object per entry. FileKeychain holds one Store for the last path
 * used. storeFor reads the file without the lock and installs the Store under it. Each change
 * edits the in-memory array under the mutex and hands a snapshot to StoredFile; saveNow then waits
 * for the disk outside the lock. A file that does not parse reads as empty, and the first write
 * after a change moves it aside.
 */
#include "kit/security/FileKeychain.h"

#include "kit/core/AtomicFile.h"
#include "kit/core/Log.h"
#include "kit/core/Paths.h"
#include "kit/core/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

namespace kit {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A keychain holds a few entries; a file far larger is no keychain of ours.
constexpr qint64 kMaxKeychainBytes = qint64(1) << 20;
constexpr AtomicFile::Rules kRules{.maxBytes = kMaxKeychainBytes, .ownerOnly = true};

struct Items {
    QJsonArray entries;
    bool damaged = false;
    bool notRegular = false;  // a device or pipe at the path: never read, moved or written
};

// Missing gives no entries and no flags; an unreadable file, or one without an object holding an
// items array, is damaged and empty; a file that is not regular only sets notRegular.
Items readItems(const QString& path)
{
    const AtomicFile::Contents file = AtomicFile::read(path, kMaxKeychainBytes);
    switch (file.status) {
    case AtomicFile::Contents::Status::Missing: return {};
    case AtomicFile::Contents::Status::NotRegular: return {{}, false, true};
    case AtomicFile::Contents::Status::Unreadable: return {{}, true};
    case AtomicFile::Contents::Status::Read: break;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.bytes);
    if (!doc.isObject() || !doc.object().value(QLatin1String("items")).isArray())
        return {{}, true};
    return {doc.object().value(QLatin1String("items")).toArray(), false};
}

// The first match wins. A missing or non-string field compares as an empty string.
int indexOf(const QJsonArray& entries, const QString& service, const QString& account)
{
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        if (entry.value(QLatin1String("service")).toString() == service
            && entry.value(QLatin1String("account")).toString() == account)
            return i;
    }
    return -1;
}

} // namespace

// One data root's keychain file as read, and changed since; guarded by FileKeychain::mutex.
struct FileKeychain::Store {
    Store(const QString& path, Items items)
        : path(path), items(std::move(items)), file(path, kRules)
    {
    }
    const QString path;
    Items items;
    // A damaged file is kept aside by the first write, on the save queue, in line with the writes.
    std::shared_ptr<std::atomic<bool>> keepAside = std::make_shared<std::atomic<bool>>(false);
    StoredFile file;

    // Takes the entries as they are now as the file's newest state (with the lock held).
    void changed()
    {
        // The damaged flag is cleared at once, so later changes do not ask again to keep the file
        // aside.
        if (items.damaged) {
            items.damaged = false;
            keepAside->store(true);
        }
        // The closure captures path, entries and the flag by value, so changes made after this
        // call never alter what this save writes.
        file.save([path = path, entries = items.entries, keepAside = keepAside]() -> StoredFile::Encoded {
            if (keepAside->exchange(false))
                AtomicFile::moveAside(path);
            const QString folder = QFileInfo(path).path();
            // The folder is set to owner-only (0700) on every save, whether it was just made or
            // already there.
            if (QDir().mkpath(folder))
                QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);
            QJsonObject root;
            root.insert(QLatin1String("items"), entries);
            return {QJsonDocument(root).toJson(QJsonDocument::Compact), {}};
        });
    }
};

FileKeychain::FileKeychain() = default;
FileKeychain::~FileKeychain() = default;

QString FileKeychain::filePath() { return Paths::homeDirectory() + QStringLiteral("/Library/Keychains/keychain.json"); }

std::shared_ptr<FileKeychain::Store> FileKeychain::storeFor(const QString& path)
{
    {
        std::lock_guard lock(mutex);
        // Same path: the Store already read is returned without touching the disk.
        if (loaded && loaded->path == path)
            return loaded;
    }
    // Read without the lock: a read of the entries never waits for the disk behind it.
    Items items = readItems(path);
    std::lock_guard lock(mutex);
    // When two callers read at once, the first to lock installs its Store and the other's read is
    // dropped. A new path (the home directory changed) replaces the Store, and the old one lives
    // on while a caller still holds it.
    if (!loaded || loaded->path != path)
        loaded = std::make_shared<Store>(path, std::move(items));
    return loaded;
}

std::optional<QString> FileKeychain::password(const QString& service, const QString& account)
{
    const std::shared_ptr<Store> store = storeFor(filePath());
    std::lock_guard lock(mutex);
    const int index = indexOf(store->items.entries, service, account);
    if (index < 0)
        return std::nullopt;
    const QJsonValue value = store->items.entries.at(index).toObject().value(QLatin1String("password"));
    // A stored password that is not a string reads as absent.
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool FileKeychain::setPassword(const QString& service, const QString& account, const QString& password)
{
    const std::shared_ptr<Store> store = storeFor(filePath());
    {
        std::lock_guard lock(mutex);
        // Only a file that is not regular stops a write. A damaged store is written over, its file
        // first moved aside.
        if (store->items.notRegular)
            return false;
        QJsonObject entry{{QStringLiteral("service"), service},
                          {QStringLiteral("account"), account},
                          {QStringLiteral("password"), password}};
        const int index = indexOf(store->items.entries, service, account);
        if (index < 0)
            store->items.entries.append(entry);
        else
            store->items.entries.replace(index, entry);
        store->changed();
    }
    // saveNow runs after the mutex is released, so the lock is never held across the wait for the
    // disk.
    return store->file.saveNow();
}

bool FileKeychain::deletePassword(const QString& service, const QString& account)
{
    const std::shared_ptr<Store> store = storeFor(filePath());
    {
        std::lock_guard lock(mutex);
        const int index = indexOf(store->items.entries, service, account);
        // With nothing to remove, delete returns false before changed, so the file is neither
        // rewritten nor moved aside.
        if (store->items.damaged || store->items.notRegular || index < 0)
            return false;
        store->items.entries.removeAt(index);
        store->changed();
    }
    return store->file.saveNow();
}

} // namespace kit
