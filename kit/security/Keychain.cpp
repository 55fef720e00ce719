#include "kit/security/Keychain.h"

#include "kit/security/FileKeychain.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/Plugin.h"

#include <QFileInfo>
#include <QHash>
#include <mutex>
#include <utility>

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

// Values saved but not in the store yet, by service and account, each with the number of its save.
struct Pending {
    std::mutex lock;
    QHash<std::pair<QString, QString>, std::pair<QString, quint64>> values;
    quint64 saves = 0;
    std::mutex storing; // one write at a time, so that the newest value is stored last

    static Pending& shared()
    {
        static auto* pending = new Pending; // a save may still run while the process exits
        return *pending;
    }
};

} // namespace

std::optional<QString> Keychain::passwordForService(const QString& service, const QString& account)
{
    {
        Pending& pending = Pending::shared();
        std::lock_guard lock(pending.lock);
        const auto found = pending.values.constFind({service, account});
        if (found != pending.values.cend())
            return found->first;
    }
    return backend()->password(service, account);
}

void Keychain::savePassword(const QString& password, const QString& service, const QString& account)
{
    Pending& pending = Pending::shared();
    {
        std::lock_guard lock(pending.lock);
        pending.values.insert({service, account}, {password, ++pending.saves});
    }
    Dispatch::saveAsync([service, account] {
        Pending& pending = Pending::shared();
        std::lock_guard storing(pending.storing);
        std::pair<QString, quint64> newest;
        {
            std::lock_guard lock(pending.lock);
            const auto found = pending.values.constFind({service, account});
            if (found == pending.values.cend())
                return; // an earlier write stored it already
            newest = *found;
        }
        if (!backend()->setPassword(service, account, newest.first))
            qCWarning(lcKit) << "could not store a keychain entry";
        std::lock_guard lock(pending.lock);
        const auto found = pending.values.constFind({service, account});
        if (found != pending.values.cend() && found->second == newest.second)
            pending.values.erase(found);
    });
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
