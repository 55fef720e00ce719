// The user-defaults file: any bytes load or are moved aside, every typed read of every key is
// defined, what loaded is written and read back unchanged, and a read never builds more than its
// bound allows.
#include "FuzzCheck.h"
#include "kit/core/PropertyList.h"
#include "kit/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> home;

// What a write keeps: values of no stored kind (dates, UIDs) are left out.
QVariant kept(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& item : value.toList()) {
            if (kit::PropertyList::canHold(item))
                list.append(kept(item));
        }
        return list;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            if (kit::PropertyList::canHold(it.value()))
                map.insert(it.key(), kept(it.value()));
        }
        return map;
    }
    return value;
}


// Limits small enough for inputs of a few kilobytes to reach.
constexpr kit::ReadBudget::Limits kSmall{256, qint64(64) << 10};

// Values and text bytes in a decoded tree, every member counted.
void measure(const QVariant& value, qint64& values, qint64& text)
{
    ++values;
    if (value.typeId() == QMetaType::QString)
        text += kit::ReadBudget::textBytes(value.toString());
    if (value.typeId() == QMetaType::QVariantList)
        for (const QVariant& item : value.toList())
            measure(item, values, text);
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            text += kit::ReadBudget::textBytes(it.key());
            measure(it.value(), values, text);
        }
    }
}

// Whatever a bounded read gives stays within the bound.
void checkBound(const QByteArray& bytes)
{
    const std::optional<QVariant> value = kit::PropertyList::decode(bytes, kSmall);
    if (!value)
        return;
    qint64 values = 0;
    qint64 text = 0;
    measure(*value, values, text);
    FUZZ_CHECK(values <= kSmall.objects && text <= kSmall.bytes);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Memory-backed when the machine has it: a run writes and renames files.
    const QString shared = QStringLiteral("/dev/shm");
    home = std::make_unique<QTemporaryDir>(
        (QFileInfo(shared).isWritable() ? shared : QDir::tempPath()) + QStringLiteral("/talqo-fuzz-XXXXXX"));
    qputenv("TALQO_HOME", home->path().toUtf8());
    std::atexit([] { home.reset(); });
    return 0;
}

// Through the file, as a launch reads it: loaded, or moved aside and never written over.
void checkLoad(const QByteArray& bytes, const std::optional<QVariant>& decoded)
{
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    const QString path = defaults.filePath();
    for (const char* suffix : {"", ".damaged", ".damaged.1"})
        QFile::remove(path + QLatin1String(suffix));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(bytes);
    }
    kit::UserDefaults::resetStandardForTesting();
    if (!decoded || decoded->typeId() != QMetaType::QVariantMap) {
        FUZZ_CHECK(!QFile::exists(path));
        QFile aside(path + QStringLiteral(".damaged"));
        FUZZ_CHECK(aside.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && aside.readAll() == bytes);
        return;
    }
    const QVariantMap values = decoded->toMap();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant value = defaults.objectForKey(it.key());
        FUZZ_CHECK(value.typeId() == it.value().typeId());
    }
    kit::UserDefaults::resetStandardForTesting();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkBound(bytes);
    const std::optional<QVariant> decoded = kit::PropertyList::decode(bytes);
    // Files cost most of a run: one input in eight goes through one.
    if (qHash(bytes) % 8 == 0)
        checkLoad(bytes, decoded);
    if (!decoded || decoded->typeId() != QMetaType::QVariantMap)
        return 0;

    // Every typed read of every value, as the screens do.
    const QVariantMap values = decoded->toMap();
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString key = QStringLiteral("fuzz");
        defaults.setObject(it.value(), key);
        (void)defaults.stringForKey(key);
        (void)defaults.boolForKey(key);
        (void)defaults.integerForKey(key);
        (void)defaults.arrayForKey(key);
        (void)defaults.dictionaryForKey(key);
        defaults.removeObjectForKey(key);
    }

    // What is written reads back the same; compared as bytes, so a NaN equals itself.
    const QByteArray written = kit::PropertyList::encode(kept(values));
    const std::optional<QVariant> reread = kit::PropertyList::decode(written);
    FUZZ_CHECK(reread && kit::PropertyList::encode(*reread) == written);
    return 0;
}
