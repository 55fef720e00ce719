#include "kit/core/UserDefaults.h"

#include "kit/core/AtomicFile.h"
#include "kit/core/BinaryPlistReader.h"
#include "kit/core/Bundle.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/Paths.h"
#include "kit/core/PropertyList.h"
#include "kit/core/StoredFile.h"

#include <QCoreApplication>
#include <cmath>
#include <limits>
#include <memory>

namespace kit {

namespace {
// 2^63: the first real beyond qint64's range.
constexpr double kInt64Bound = 9223372036854775808.0;

// Never destroyed: a save on the save queue may still use it while the process exits.
std::unique_ptr<UserDefaults>& standardStorage()
{
    static auto* defaults = new std::unique_ptr<UserDefaults>;
    return *defaults;
}
QMutex standardLock;

bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

bool isReal(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}
} // namespace

UserDefaults::UserDefaults() { load(); }

UserDefaults& UserDefaults::standardUserDefaults()
{
    QMutexLocker guard(&standardLock);
    auto& defaults = standardStorage();
    // Nothing is written at exit: the quit waits for the save queue, which writes every change
    // (and retries a failed write) while the data root is still this process's.
    if (!defaults)
        defaults.reset(new UserDefaults());
    return *defaults;
}

void UserDefaults::resetStandardForTesting()
{
    // A save still on its way would write the old state into the new root's file.
    Dispatch::waitForSaves(-1);
    UserDefaults& defaults = standardUserDefaults();
    QMutexLocker guard(&defaults.lock);
    defaults.values.clear();
    defaults.load();
}

void UserDefaults::load()
{
    QString identifier = Bundle::mainBundle().bundleIdentifier();
    if (identifier.isEmpty())
        identifier = QStringLiteral("talqo");
    path = Paths::preferencesDirectory() + QLatin1Char('/') + identifier + QStringLiteral(".plist");
    file = std::make_unique<StoredFile>(path, AtomicFile::Rules{.maxBytes = BinaryPlistReader::kMaxBytes});
    const AtomicFile::Contents file = AtomicFile::read(path, BinaryPlistReader::kMaxBytes);
    // Nothing there, or something that is no file: nothing to keep aside, the defaults start empty.
    if (file.status == AtomicFile::Contents::Status::Missing || file.status == AtomicFile::Contents::Status::NotRegular)
        return;
    std::optional<QVariant> root;
    if (file.status == AtomicFile::Contents::Status::Read)
        root = PropertyList::decode(file.bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        // The next write would replace it: keep it aside and start empty.
        AtomicFile::moveAside(path);
        return;
    }
    values = root->toMap();
}

QString UserDefaults::filePath() const
{
    QMutexLocker guard(&lock);
    return path;
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    QMutexLocker guard(&lock);
    return values.value(key);
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (isReal(value))
        return QString::number(value.toDouble());
    if (isInteger(value))
        return QString::number(value.toLongLong());
    return {};
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isReal(value))
        return value.toDouble() != 0;
    if (isInteger(value))
        return value.toLongLong() != 0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return false;
        const QChar c = text.at(0);
        return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
               || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    }
    return false;
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (isReal(value)) {
        // Out-of-range and NaN reals have no integer; converting them is undefined.
        const double real = value.toDouble();
        if (std::isnan(real))
            return 0;
        if (real >= kInt64Bound)
            return std::numeric_limits<qint64>::max();
        if (real < -kInt64Bound)
            return std::numeric_limits<qint64>::min();
        return qint64(real);
    }
    if (isInteger(value))
        return value.toLongLong();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        qsizetype end = 0;
        if (end < text.size() && (text.at(end) == QLatin1Char('-') || text.at(end) == QLatin1Char('+')))
            ++end;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        return text.left(end).toLongLong();
    }
    return 0;
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList ? value.toList()
                                                                                                  : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    if (!PropertyList::canHold(value)) {
        qCWarning(lcKit) << "user defaults refuse a value of type" << value.typeName();
        return;
    }
    QMutexLocker guard(&lock);
    // Setting what is already stored leaves nothing to write (later launches set the same values).
    const auto stored = values.constFind(key);
    if (stored != values.cend() && stored->typeId() == value.typeId() && *stored == value)
        return;
    values.insert(key, value);
    changed();
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    QMutexLocker guard(&lock);
    if (values.remove(key) > 0)
        changed();
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::changed()
{
    // Written on the save queue, never on the thread that changed them (the main thread must not
    // wait for the disk); changes made before the write takes its copy are one write.
    StoredFile::Snapshot snapshot = [values = values]() -> StoredFile::Encoded {
        if (!PropertyList::withinLimits(values))
            return {{}, QStringLiteral("more values, text or nesting than a read of it may build")};
        return {PropertyList::encode(values), {}};
    };
    // Without an application object the process writes them when it says so (synchronize).
    if (QCoreApplication::instance())
        file->save(std::move(snapshot));
    else
        file->keep(std::move(snapshot));
}

bool UserDefaults::synchronize()
{
    StoredFile* stored = nullptr;
    {
        QMutexLocker guard(&lock);
        stored = file.get();
    }
    return stored->saveNow();
}

} // namespace kit
