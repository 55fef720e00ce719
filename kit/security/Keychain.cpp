#include "kit/security/Keychain.h"

#include "kit/security/FileKeychain.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/Paths.h"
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

// The newest value of each entry set, saved or deleted (none: deleted) that the store has not
// taken yet, by data root, service and account, each with the number of its call. Reads take it
// from here at once; the store takes the newest of each entry, in the order of the calls, one at a
// time. One it failed to take stays here (and so is read back) until a later write of the entry
// succeeds. An entry of a data root no longer in use (tests change it) is dropped unwritten.
struct Pending {
    using Key = std::pair<QString, std::pair<QString, QString>>;
    std::mutex lock;
    QHash<Key, std::pair<std::optional<QString>, quint64>> values;
    quint64 calls = 0;
    std::mutex storing; // one write at a time, so that the newest value is stored last

    static Pending& shared()
    {
        static auto* pending = new Pending; // a save may still run while the process exits
        return *pending;
    }
    static Key keyFor(const QString& service, const QString& account)
    {
        return {Paths::homeDirectory(), {service, account}};
    }

    void record(const Key& key, const std::optional<QString>& value)
    {
        std::lock_guard guard(lock);
        values.insert(key, {value, ++calls});
    }

    [[nodiscard]] std::optional<std::optional<QString>> find(const Key& key)
    {
        std::lock_guard guard(lock);
        const auto found = values.constFind(key);
        if (found == values.cend())
            return std::nullopt;
        return found->first;
    }

    // Hands the entry's newest value to the store: the result of that write, or true when the
    // store has it already.
    bool store(const Key& key)
    {
        std::lock_guard oneWrite(storing);
        std::pair<std::optional<QString>, quint64> newest;
        {
            std::lock_guard guard(lock);
            const auto found = values.constFind(key);
            if (found == values.cend())
                return true; // an earlier write stored it already
            newest = *found;
        }
        const auto& [service, account] = key.second;
        const bool current = key.first == Paths::homeDirectory();
        const bool stored = current
                            && (newest.first ? backend()->setPassword(service, account, *newest.first)
                                             : backend()->deletePassword(service, account));
        // A delete of what the store does not hold is no failure to keep.
        const bool kept = current && !stored && newest.first;
        if (kept)
            qCWarning(lcKit) << "could not store a keychain entry; it is kept and written again";
        if (!kept) {
            std::lock_guard guard(lock);
            const auto found = values.constFind(key);
            if (found != values.cend() && found->second == newest.second)
                values.erase(found);
        }
        return stored;
    }
};

} // namespace

std::optional<QString> Keychain::passwordForService(const QString& service, const QString& account)
{
    if (const auto pending = Pending::shared().find(Pending::keyFor(service, account)))
        return *pending;
    return backend()->password(service, account);
}

void Keychain::savePassword(const QString& password, const QString& service, const QString& account)
{
    const Pending::Key key = Pending::keyFor(service, account);
    Pending::shared().record(key, password);
    Dispatch::saveAsync([key] { Pending::shared().store(key); });
}

bool Keychain::setPassword(const QString& password, const QString& service, const QString& account)
{
    Pending& pending = Pending::shared();
    const Pending::Key key = Pending::keyFor(service, account);
    pending.record(key, password);
    return pending.store(key);
}

bool Keychain::deletePasswordForService(const QString& service, const QString& account)
{
    Pending& pending = Pending::shared();
    const Pending::Key key = Pending::keyFor(service, account);
    pending.record(key, std::nullopt);
    return pending.store(key);
}

void Keychain::setBackend(std::unique_ptr<KeychainBackend> replacement)
{
    std::lock_guard lock(backendMutex);
    backendSlot() = std::move(replacement);
}

} // namespace kit
