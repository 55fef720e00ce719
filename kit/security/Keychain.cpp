#include "kit/security/Keychain.h"

#include "kit/security/FileKeychain.h"
#include "kit/core/Log.h"
#include "kit/core/Plugin.h"

#include <QFileInfo>
#include <mutex>

namespace kit {

namespace {

std::mutex backendMutex;

std::shared_ptr<KeychainBackend>& backendSlot()
{
    static std::shared_ptr<KeychainBackend> backend;
    return backend;
}

// Without a session bus there is no keyring to ask, and the Secret Service module (libsecret and
// glib) is not loaded at all.
bool hasSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// A copy, so that a backend replaced meanwhile lives until the call that uses it returns.
std::shared_ptr<KeychainBackend> backend()
{
    std::lock_guard lock(backendMutex);
    auto& slot = backendSlot();
    if (!slot) {
        if (hasSessionBus())
            slot = loadPlugin<KeychainBackend>(QStringLiteral("secretservice"));
        if (!slot) {
            qCDebug(lcKit) << "no session keyring; keychain entries are kept in an owner-only file";
            slot = std::make_unique<FileKeychain>();
        }
    }
    return slot;
}

} // namespace

std::optional<QString> Keychain::passwordForService(const QString& service, const QString& account)
{
    return backend()->password(service, account);
}

bool Keychain::setPassword(const QString& password, const QString& service, const QString& account)
{
    return backend()->setPassword(service, account, password);
}

bool Keychain::deletePasswordForService(const QString& service, const QString& account)
{
    return backend()->deletePassword(service, account);
}

void Keychain::setBackend(std::unique_ptr<KeychainBackend> replacement)
{
    std::lock_guard lock(backendMutex);
    backendSlot() = std::move(replacement);
}

} // namespace kit
