/*
 * Encodes a list of objects, each a class name with key-value pairs of strings, booleans and
 * integers, as a binary keyed archive whose root is an array, and decodes such an archive back.
 * Encoding goes through ObjectTable, which appends each node to "$objects" and returns its index
 * for use in UID references, sharing one entry per distinct string, boolean, integer or class
 * name. Decoding goes through ObjectReader, which checks every UID against the array's bounds
 * before following it. A missing structure or class rejects the whole archive, while single values
 * that cannot be read are skipped.
 */
#include "kit/KeyedArchive.h"

#include "kit/PropertyList.h"

#include <QHash>
#include <cstdlib>

namespace kit {

namespace {
constexpr uint64_t kArchiveVersion = 100000;
constexpr const char* kArchiver = "NSKeyedArchiver";
constexpr const char* kArrayClass = "NSMutableArray";

// Builds "$objects", giving each distinct value one entry, as the platform's archiver does.
class ObjectTable final {
public:
    // Index 0 holds the "$null" placeholder, so the first real entry gets UID 1 and a UID of 0 can
    // stand for no object.
    ObjectTable() : objects(plist_new_array()) { plist_array_append_item(objects, plist_new_string("$null")); }

    uint64_t append(plist_t node)
    {
        plist_array_append_item(objects, node);
        // Returns the index the node was placed at; next tracks the array's size because every
        // entry after "$null" is added here.
        return next++;
    }
    // Returns the UID of an entry holding the value and creates one only the first time that value
    // is seen: two keys both set to "x" point at the same string entry.
    uint64_t value(const ArchiveValue& value)
    {
        if (const auto* text = std::get_if<QString>(&value)) {
            auto it = strings.constFind(*text);
            if (it != strings.cend())
                return *it;
            const uint64_t uid = append(plist_new_string(text->toUtf8().constData()));
            strings.insert(*text, uid);
            return uid;
        }
        if (const auto* flag = std::get_if<bool>(&value)) {
            // A reference into whichever cache matches the flag, so the entry created once is
            // remembered; 0 means none yet, since no value can sit at index 0.
            uint64_t& uid = *flag ? trueUid : falseUid;
            if (uid == 0)
                uid = append(plist_new_bool(*flag));
            return uid;
        }
        const qint64 number = std::get<qint64>(value);
        auto it = integers.constFind(number);
        if (it != integers.cend())
            return *it;
        const uint64_t uid = append(plist_new_uint(uint64_t(number)));
        integers.insert(number, uid);
        return uid;
    }
    // Class descriptions are cached by name alone, so a later call with the same name but another
    // chain gets the first description.
    uint64_t classFor(const QString& name, const QStringList& chain)
    {
        auto it = classes.constFind(name);
        if (it != classes.cend())
            return *it;
        plist_t dict = plist_new_dict();
        plist_t list = plist_new_array();
        for (const QString& item : chain)
            plist_array_append_item(list, plist_new_string(item.toUtf8().constData()));
        plist_dict_set_item(dict, "$classes", list);
        plist_dict_set_item(dict, "$classname", plist_new_string(name.toUtf8().constData()));
        const uint64_t uid = append(dict);
        classes.insert(name, uid);
        return uid;
    }

    plist_t objects;

private:
    uint64_t next = 1;
    uint64_t trueUid = 0;
    uint64_t falseUid = 0;
    QHash<QString, uint64_t> strings;
    QHash<qint64, uint64_t> integers;
    QHash<QString, uint64_t> classes;
};

// Reads "$objects" without trusting any reference in it.
class ObjectReader final {
public:
    // count is read once here, and resolve rejects any UID at or beyond it, so the cast to
    // uint32_t below stays in range.
    explicit ObjectReader(plist_t objects) : objects(objects), count(plist_array_get_size(objects)) {}

    // The entry a UID node points at; nullptr for a non-UID, "$null" (0) or an out-of-range UID.
    plist_t resolve(plist_t uidNode) const
    {
        if (!PropertyList::isType(uidNode, PLIST_UID))
            return nullptr;
        uint64_t uid = 0;
        plist_get_uid_val(uidNode, &uid);
        if (uid == 0 || uid >= count)
            return nullptr;
        return plist_array_get_item(objects, uint32_t(uid));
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
        // Takes both an inline node and a UID reference; a reference that resolves to nothing ends
        // as no value.
        if (PropertyList::isType(node, PLIST_UID))
            node = resolve(node);
        if (!node)
            return std::nullopt;
        switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            const QString text = PropertyList::string(node);
            // The placeholder string counts as null even when it is stored inline.
            if (text == QLatin1String("$null"))
                return std::nullopt;
            return text;
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return bool(flag);
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(node, &number);
            return qint64(number);
        }
        default: return std::nullopt;
        }
    }

private:
    plist_t objects;
    uint32_t count;
};
} // namespace

QByteArray KeyedArchive::encodeRootArray(const std::vector<ArchivedObject>& objects)
{
    // For one object whose keys a and b both hold "x", the table ends as: 0 "$null", 1 the array,
    // 2 the object, 3 "x" (shared by both keys), 4 the object's class, 5 the array's class.
    ObjectTable table;
    // The array comes first after "$null", as the platform's archiver lays it out.
    plist_t arrayObject = plist_new_dict();
    const uint64_t arrayUid = table.append(arrayObject);
    plist_t members = plist_new_array();
    for (const ArchivedObject& object : objects) {
        plist_t dict = plist_new_dict();
        // The object's entry is appended before its values so that its UID can go into the member
        // list at once; its dictionary is filled in place afterwards.
        const uint64_t uid = table.append(dict);
        plist_array_append_item(members, plist_new_uid(uid));
        for (const auto& [key, value] : object.values)
            plist_dict_set_item(dict, key.toUtf8().constData(), plist_new_uid(table.value(value)));
        plist_dict_set_item(dict, "$class",
                            plist_new_uid(table.classFor(object.className,
                                                         {object.className, QStringLiteral("NSObject")})));
    }
    // The array's class is added after every member's class, so it gets the highest index in the
    // table.
    plist_dict_set_item(arrayObject, "NS.objects", members);
    const QString arrayClass = QLatin1String(kArrayClass);
    plist_dict_set_item(arrayObject, "$class",
                        plist_new_uid(table.classFor(arrayClass, {arrayClass, QStringLiteral("NSArray"),
                                                                  QStringLiteral("NSObject")})));

    PropertyList::Node root(plist_new_dict());
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(arrayUid));
    plist_dict_set_item(root.get(), "$version", plist_new_uint(kArchiveVersion));
    plist_dict_set_item(root.get(), "$archiver", plist_new_string(kArchiver));
    plist_dict_set_item(root.get(), "$top", top);
    // The table's array becomes the root's "$objects" and is not touched through the table after
    // this.
    plist_dict_set_item(root.get(), "$objects", table.objects);
    return PropertyList::toBinary(root.get());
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
    // A root that is not a UID, or is out of range, resolves to null; className turns that into an
    // empty name, and the class check rejects it.
    plist_t array = reader.resolve(plist_dict_get_item(top, "root"));
    const QString arrayClass = reader.className(array);
    // Both array class names are accepted, although encodeRootArray always writes the mutable one.
    if (arrayClass != QLatin1String("NSArray") && arrayClass != QLatin1String("NSMutableArray"))
        return std::nullopt;
    plist_t members = plist_dict_get_item(array, "NS.objects");
    if (!PropertyList::isType(members, PLIST_ARRAY))
        return std::nullopt;

    std::vector<ArchivedObject> result;
    const uint32_t count = plist_array_get_size(members);
    result.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // A member that does not resolve to a dictionary with a class name fails the whole decode,
        // not just that member.
        plist_t object = reader.resolve(plist_array_get_item(members, i));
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
            // Keys starting with '$', such as "$class", are bookkeeping rather than values. Values
            // that read as nothing, such as a "$null" reference or a node of another kind, are
            // dropped without failing.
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
