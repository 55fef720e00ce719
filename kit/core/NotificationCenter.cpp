/*
 * Keeps a list of observer entries, each a block registered for a notification name and either one
 * sender object or any sender, and runs the matching blocks synchronously when a notification is
 * posted. Entries carry increasing ids, so a post can find them again after a block has changed
 * the list.
 */
#include "kit/core/NotificationCenter.h"

#include <algorithm>

namespace kit {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject* observer, const QString& name, QObject* object, Block block)
{
    if (!observer || !block)
        return;
    // A null object registers for that name from any sender; a null observer or an empty block is
    // ignored.
    entries.push_back({nextId++, observer, name, object, object == nullptr, std::move(block)});
}

void NotificationCenter::removeObserver(QObject* observer)
{
    // Entries whose observer pointer reads null are dropped by either removal as well.
    std::erase_if(entries, [observer](const Entry& e) { return !e.observer || e.observer == observer; });
}

void NotificationCenter::removeObserver(QObject* observer, const QString& name)
{
    std::erase_if(entries, [&](const Entry& e) { return !e.observer || (e.observer == observer && e.name == name); });
}

void NotificationCenter::post(const QString& name, QObject* object, const QVariantMap& userInfo)
{
    const Notification notification{name, object, userInfo};
    std::vector<quint64> ids;
    for (const Entry& e : entries)
        if (e.name == name && e.observer && (e.anyObject || (e.object && e.object == object)))
            ids.push_back(e.id);
    // A block may add or remove observers, so look each one up again before running it.
    for (quint64 id : ids) {
        const auto it = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
        if (it == entries.end() || !it->observer)
            continue;
        // The block is copied before it is called, so it stays alive even if the call removes its
        // own entry.
        const Block block = it->block;
        block(notification);
    }
}

} // namespace kit
