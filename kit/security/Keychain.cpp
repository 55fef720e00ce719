#include "kit/security/Keychain.h"

#include "kit/security/FileKeychain.h"
#include "kit/core/Log.h"
#include "kit/security/SecretServiceKeychain.h"

#include <mutex>

namespace kit {

namespace {

std::mutex backendMutex;

std::unique_ptr<KeychainBackend>& backendSlot()
{
    static std::unique_ptr<KeychainBackend> backend;
    return backend;
}

KeychainBackend& backend()
{
    std::lock_guard lock(backendMutex);
    auto& slot = backendSlot();
    if (!slot) {
        if (SecretServiceKeychain::isAvailable()) {
            slot = std::make_unique<SecretServiceKeychain>();
        } else {
            qCDebug(lcKit) << "no session keyring; keychain entries are kept in an owner-only file";
            slot = std::make_unique<FileKeychain>();
        }
    }
    return *slot;
}

} // namespace

std::optional<QString> Keychain::passwordForService(const QString& service, const QString& account)
{
    return backend().password(service, account);
}

bool Keychain::setPassword(const QString& password, const QString& service, const QString& account)
{
    return backend().setPassword(service, account, password);
}

bool Keychain::deletePasswordForService(const QString& service, const QString& account)
{
    return backend().deletePassword(service, account);
}

void Keychain::setBackend(std::unique_ptr<KeychainBackend> replacement)
{
    std::lock_guard lock(backendMutex);
    backendSlot() = std::move(replacement);
}

} // namespace kit
