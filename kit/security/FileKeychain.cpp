#include "kit/security/FileKeychain.h"

#include "kit/core/AtomicFile.h"
#include "kit/core/Log.h"
#include "kit/core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kit {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A keychain holds a few entries; a file far larger is no keychain of ours.
constexpr qint64 kMaxKeychainBytes = qint64(1) << 20;

struct Items {
    QJsonArray entries;
    bool damaged = false;
    bool notRegular = false;  // a device or pipe at the path: never read, moved or written
};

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

bool writeItems(const QString& path, const QJsonArray& entries)
{
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);
    QJsonObject root;
    root.insert(QLatin1String("items"), entries);
    constexpr AtomicFile::Rules rules{.maxBytes = kMaxKeychainBytes, .ownerOnly = true};
    return AtomicFile::write(path, QJsonDocument(root).toJson(QJsonDocument::Compact), rules) == AtomicFile::Result::Written;
}

} // namespace

QString FileKeychain::filePath() { return Paths::homeDirectory() + QStringLiteral("/Library/Keychains/keychain.json"); }

std::optional<QString> FileKeychain::password(const QString& service, const QString& account)
{
    std::lock_guard lock(mutex);
    const Items items = readItems(filePath());
    const int index = indexOf(items.entries, service, account);
    if (index < 0)
        return std::nullopt;
    const QJsonValue value = items.entries.at(index).toObject().value(QLatin1String("password"));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool FileKeychain::setPassword(const QString& service, const QString& account, const QString& password)
{
    std::lock_guard lock(mutex);
    const QString path = filePath();
    Items items = readItems(path);
    if (items.notRegular)
        return false;
    // Keep what cannot be read instead of writing over it.
    if (items.damaged)
        AtomicFile::moveAside(path);
    QJsonObject entry{{QStringLiteral("service"), service},
                      {QStringLiteral("account"), account},
                      {QStringLiteral("password"), password}};
    const int index = indexOf(items.entries, service, account);
    if (index < 0)
        items.entries.append(entry);
    else
        items.entries.replace(index, entry);
    return writeItems(path, items.entries);
}

bool FileKeychain::deletePassword(const QString& service, const QString& account)
{
    std::lock_guard lock(mutex);
    const QString path = filePath();
    Items items = readItems(path);
    const int index = indexOf(items.entries, service, account);
    if (items.damaged || items.notRegular || index < 0)
        return false;
    items.entries.removeAt(index);
    return writeItems(path, items.entries);
}

} // namespace kit
