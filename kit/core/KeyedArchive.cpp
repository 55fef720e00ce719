#include "kit/core/KeyedArchive.h"

#include "kit/core/BinaryPlistWriter.h"
#include "kit/core/PropertyList.h"

#include <QHash>
#include <cstdlib>

namespace kit {

namespace {
constexpr qint64 kArchiveVersion = 100000;
constexpr const char* kArchiver = "NSKeyedArchiver";
constexpr const char* kArrayClass = "NSMutableArray";

// Builds "$objects", giving each distinct value one entry, as the platform's archiver does.
class ObjectTable final {
public:
    using Ref = BinaryPlistWriter::Ref;

    explicit ObjectTable(BinaryPlistWriter& writer) : writer(writer) { entries.push_back(writer.string(QStringLiteral("$null"))); }

    // A slot whose content is set later (an object that refers to entries made after it).
    uint64_t reserve()
    {
        entries.push_back(0);
        return entries.size() - 1;
    }
    void set(uint64_t uid, Ref ref) { entries[uid] = ref; }
    Ref ref(uint64_t uid) { return writer.uid(uid); }

    uint64_t value(const ArchiveValue& value)
    {
        if (const auto* text = std::get_if<QString>(&value))
            return unique(strings, *text, [&] { return writer.string(*text); });
        if (const auto* flag = std::get_if<bool>(&value)) {
            uint64_t& uid = *flag ? trueUid : falseUid;
            if (uid == 0)
                uid = append(writer.boolean(*flag));
            return uid;
        }
        const qint64 number = std::get<qint64>(value);
        return unique(integers, number, [&] { return writer.integer(number); });
    }

    uint64_t classFor(const QString& name, const QStringList& chain)
    {
        return unique(classes, name, [&] {
            std::vector<Ref> list;
            for (const QString& item : chain)
                list.push_back(writer.string(item));
            return writer.dict({{writer.string(QStringLiteral("$classes")), writer.array(std::move(list))},
                                {writer.string(QStringLiteral("$classname")), writer.string(name)}});
        });
    }

    Ref objectsArray() { return writer.array(std::move(entries)); }

private:
    uint64_t append(Ref ref)
    {
        entries.push_back(ref);
        return entries.size() - 1;
    }
    template <typename Key, typename Make>
    uint64_t unique(QHash<Key, uint64_t>& seen, const Key& key, Make make)
    {
        if (auto it = seen.constFind(key); it != seen.cend())
            return *it;
        const uint64_t uid = append(make());
        seen.insert(key, uid);
        return uid;
    }

    BinaryPlistWriter& writer;
    std::vector<Ref> entries;
    uint64_t trueUid = 0;
    uint64_t falseUid = 0;
    QHash<QString, uint64_t> strings;
    QHash<qint64, uint64_t> integers;
    QHash<QString, uint64_t> classes;
};

// The items of an array node. libplist reaches a parsed array's n-th item by walking from the
// first, so index once with its iterator.
std::vector<plist_t> itemsOf(plist_t array)
{
    std::vector<plist_t> items;
    items.reserve(plist_array_get_size(array));
    plist_array_iter iter = nullptr;
    plist_array_new_iter(array, &iter);
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(array, iter, &item);
        if (!item)
            break;
        items.push_back(item);
    }
    free(iter);
    return items;
}

// Reads "$objects" without trusting any reference in it.
class ObjectReader final {
public:
    explicit ObjectReader(plist_t objects) : objects(itemsOf(objects)) {}

    // The entry a UID node points at; nullptr for a non-UID, "$null" (0) or an out-of-range UID.
    plist_t resolve(plist_t uidNode) const
    {
        if (!PropertyList::isType(uidNode, PLIST_UID))
            return nullptr;
        uint64_t uid = 0;
        plist_get_uid_val(uidNode, &uid);
        if (uid == 0 || uid >= objects.size())
            return nullptr;
        return objects[uid];
    }

    // The class name of an object dictionary, null when it has none.
    QString className(plist_t object) const
    {
        if (!PropertyList::isType(object, PLIST_DICT))
            return {};
        plist_t description = resolve(plist_dict_get_item(object, "$class"));
        if (!PropertyList::isType(description, PLIST_DICT))
            return {};
        return PropertyList::string(plist_dict_get_item(description, "$classname"));
    }

    // A value kept inline or behind a UID; nothing for null references and other kinds.
    std::optional<ArchiveValue> value(plist_t node) const
    {
        if (PropertyList::isType(node, PLIST_UID))
            node = resolve(node);
        if (!node)
            return std::nullopt;
        const plist_type type = plist_get_node_type(node);
        if (type != PLIST_STRING && type != PLIST_BOOLEAN && type != PLIST_UINT)
            return std::nullopt;
        const QVariant value = PropertyList::toVariant(node);
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        if (value.typeId() == QMetaType::LongLong)
            return value.toLongLong();
        if (value.toString() == QLatin1String("$null"))
            return std::nullopt;
        return value.toString();
    }

private:
    std::vector<plist_t> objects;
};
} // namespace

QByteArray KeyedArchive::encodeRootArray(const std::vector<ArchivedObject>& objects)
{
    BinaryPlistWriter writer;
    ObjectTable table(writer);
    // The array comes first after "$null", as the platform's archiver lays it out.
    const uint64_t arrayUid = table.reserve();
    std::vector<BinaryPlistWriter::Ref> members;
    members.reserve(objects.size());
    const BinaryPlistWriter::Ref classKey = writer.string(QStringLiteral("$class"));
    for (const ArchivedObject& object : objects) {
        const uint64_t uid = table.reserve();
        members.push_back(table.ref(uid));
        std::vector<std::pair<BinaryPlistWriter::Ref, BinaryPlistWriter::Ref>> entries;
        entries.reserve(object.values.size() + 1);
        for (const auto& [key, value] : object.values)
            entries.emplace_back(writer.string(key), table.ref(table.value(value)));
        entries.emplace_back(classKey, table.ref(table.classFor(object.className,
                                                                {object.className, QStringLiteral("NSObject")})));
        table.set(uid, writer.dict(std::move(entries)));
    }
    const QString arrayClass = QLatin1String(kArrayClass);
    const uint64_t arrayClassUid =
        table.classFor(arrayClass, {arrayClass, QStringLiteral("NSArray"), QStringLiteral("NSObject")});
    table.set(arrayUid, writer.dict({{writer.string(QStringLiteral("NS.objects")), writer.array(std::move(members))},
                                     {classKey, table.ref(arrayClassUid)}}));

    const BinaryPlistWriter::Ref top = writer.dict({{writer.string(QStringLiteral("root")), table.ref(arrayUid)}});
    const BinaryPlistWriter::Ref root =
        writer.dict({{writer.string(QStringLiteral("$version")), writer.integer(kArchiveVersion)},
                     {writer.string(QStringLiteral("$archiver")), writer.string(QLatin1String(kArchiver))},
                     {writer.string(QStringLiteral("$top")), top},
                     {writer.string(QStringLiteral("$objects")), table.objectsArray()}});
    return writer.finish(root);
}

std::optional<std::vector<ArchivedObject>> KeyedArchive::decodeRootArray(const QByteArray& bytes)
{
    const PropertyList::Node root = PropertyList::parse(bytes);
    if (!PropertyList::isType(root.get(), PLIST_DICT))
        return std::nullopt;
    if (PropertyList::string(plist_dict_get_item(root.get(), "$archiver")) != QLatin1String(kArchiver))
        return std::nullopt;
    plist_t objects = plist_dict_get_item(root.get(), "$objects");
    plist_t top = plist_dict_get_item(root.get(), "$top");
    if (!PropertyList::isType(objects, PLIST_ARRAY) || !PropertyList::isType(top, PLIST_DICT))
        return std::nullopt;

    const ObjectReader reader(objects);
    plist_t array = reader.resolve(plist_dict_get_item(top, "root"));
    const QString arrayClass = reader.className(array);
    if (arrayClass != QLatin1String("NSArray") && arrayClass != QLatin1String("NSMutableArray"))
        return std::nullopt;
    plist_t members = plist_dict_get_item(array, "NS.objects");
    if (!PropertyList::isType(members, PLIST_ARRAY))
        return std::nullopt;

    std::vector<ArchivedObject> result;
    const std::vector<plist_t> items = itemsOf(members);
    result.reserve(items.size());
    for (plist_t item : items) {
        plist_t object = reader.resolve(item);
        ArchivedObject decoded;
        decoded.className = reader.className(object);
        if (decoded.className.isEmpty())
            return std::nullopt;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(object, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t node = nullptr;
            plist_dict_next_item(object, iter, &key, &node);
            if (!key)
                break;
            if (key[0] != '$') {
                if (auto value = reader.value(node))
                    decoded.values.emplace_back(QString::fromUtf8(key), std::move(*value));
            }
            free(key);
        }
        free(iter);
        result.push_back(std::move(decoded));
    }
    return result;
}

} // namespace kit
