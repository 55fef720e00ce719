#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace kit {

struct Notification final {
    QString name;
    QObject* object = nullptr;
    QVariantMap userInfo;
};

// Synchronous notifications by name. An observer is a QObject held weakly: its blocks stop once
// it is destroyed. `object` filters by sender (null: any sender).
//   NotificationCenter::defaultCenter().addObserver(this, Keyboard::willShowNotification, nullptr,
//       [this](const Notification& n) { ... });
//   NotificationCenter::defaultCenter().post(name, sender, userInfo);
class NotificationCenter final {
public:
    using Block = std::function<void(const Notification&)>;
    [[nodiscard]] static NotificationCenter& defaultCenter();

    void addObserver(QObject* observer, const QString& name, QObject* object, Block block);
    // Every registration of the observer, or only those for one name.
    void removeObserver(QObject* observer);
    void removeObserver(QObject* observer, const QString& name);
    // Runs the matching blocks now, in the order they were added.
    void post(const QString& name, QObject* object = nullptr, const QVariantMap& userInfo = {});

private:
    struct Entry {
        quint64 id;
        QPointer<QObject> observer;
        QString name;
        QPointer<QObject> object;
        bool anyObject;
        Block block;
    };
    std::vector<Entry> entries;
    quint64 nextId = 1;
};

} // namespace kit
