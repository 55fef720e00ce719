#pragma once
#include "kit/security/KeychainBackend.h"

#include <memory>
#include <mutex>

namespace kit {

// Passwords in one JSON file readable by the owner alone: <data root>/Library/Keychains/
// keychain.json (mode 0600, folder 0700). The file's one owner in memory: read once per data root
// (looked up on every call), its entries then read and changed in memory, under a lock never held
// across disk I/O, and written whole in the order of the changes (StoredFile: a failed write is
// written again). A damaged file reads as empty and is kept aside on the next write.
class FileKeychain final : public KeychainBackend {
public:
    FileKeychain();
    ~FileKeychain() override;

    [[nodiscard]] static QString filePath();

    [[nodiscard]] std::optional<QString> password(const QString& service, const QString& account) override;
    // Both wait for the disk, and are false when the change is not on it (it stays in memory and
    // is written again).
    bool setPassword(const QString& service, const QString& account, const QString& password) override;
    bool deletePassword(const QString& service, const QString& account) override;

private:
    struct Store;
    [[nodiscard]] std::shared_ptr<Store> storeFor(const QString& path);

    std::mutex mutex; // the entries; never held across disk I/O
    std::shared_ptr<Store> loaded;
};

} // namespace kit
