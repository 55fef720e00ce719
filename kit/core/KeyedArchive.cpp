/*
 * Encodes a list of objects, each a class name with integer, text and flag values, into the
 * platform's keyed-archive layout as a binary property list, and decodes that layout back.
 * Encoding goes through ObjectTable, which hands out UIDs into "$objects", reserving slots for
 * dictionaries that refer to entries made after them and sharing one entry per distinct value or
 * class. Decoding goes through ObjectReader, which checks every UID against the table's bounds and
 * reads values stored inline or by reference. Both directions charge the same ReadBudget costs per
 * object, entry and text, which is what lets withinLimits answer without writing anything.
 */
#include "kit/core/KeyedArchive.h"

#include "kit/core/BinaryPlistReader.h"
#include "kit/core/BinaryPlistWriter.h"
#include "kit/core/PropertyList.h"

#include <QHash>

namespace kit {

namespace {

// How often a long decoding looks whether it is still wanted.
constexpr size_t kObjectsBetweenLooks = 256;

constexpr qint64 kArchiveVersion = 100000;
constexpr const char* kArchiver = "NSKeyedArchiver";
constexpr const char* kArrayClass = "NSMutableArray";

// Builds "$objects", giving each distinct value one entry, as the platform's archiver does.
class ObjectTable final {
public:
    using Ref = BinaryPlistWriter::Ref;

    // Entry 0 is always "$null", so UID 0 means no object and every real entry is at least 1;
    // trueUid and falseUid use 0 as "not made yet" for that reason.
    explicit ObjectTable(BinaryPlistWriter& writer) : writer(writer) { entries.push_back(writer.string(QStringLiteral("$null"))); }

    // A slot whose content is set later (an object that refers to entries made after it).
    uint64_t reserve()
    {
        // The placeholder 0 has to be replaced through set() before objectsArray() writes the
        // table; encodeRootArray sets every slot it reserves.
        entries.push_back(0);
        return entries.size() - 1;
    }
    void set(uint64_t uid, Ref ref) { entries[uid] = ref; }
    Ref ref(uint64_t uid) { return writer.uid(uid); }

    uint64_t value(const ArchiveValue& value)
    {
        // Texts and integers are shared through their own maps, so two objects holding the text
        // "a" point at one entry; flags keep one entry each for true and false, made the first
        // time that flag appears.
        if (const auto* text = std::get_if<QString>(&value))
            return unique(strings, *text, [&] { return writer.string(*text); });
        if (const auto* flag = std::get_if<bool>(&value)) {
            uint64_t& uid = *flag ? trueUid : falseUid;
            if (uid == 0)
                uid = append(writer.boolean(*flag));
            return uid;
        }
        // Anything that is neither text nor a flag is the remaining alternative of ArchiveValue,
        // an integer.
        const qint64 number = std::get<qint64>(value);
        return unique(integers, number, [&] { return writer.integer(number); });
    }

    // Classes are keyed by name alone: the chain given with the first request for a name is the
    // one written, and later chains for that name are not looked at.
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

    // The entries are moved out, so this is called once, after every reserved slot has been set.
    Ref objectsArray() { return writer.array(std::move(entries)); }

private:
    uint64_t append(Ref ref)
    {
        entries.push_back(ref);
        return entries.size() - 1;
    }
    // The document value is made only on a miss, so make() runs at most once per distinct key and
    // the same key always gets the same UID.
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

// Reads "$objects" without trusting any reference in it. Objects are reached through the
// document's own references, never copied, so shared objects cost nothing extra.
class ObjectReader final {
public:
    using Index = BinaryPlistReader::Index;

    // Only references are kept: the reader and the list it gave must outlive this object.
    ObjectReader(const BinaryPlistReader& reader, BinaryPlistReader::Refs objects) : reader(reader), objects(objects) {}

    // The entry a UID points at; nothing for a non-UID, "$null" (0) or an out-of-range UID.
    std::optional<Index> resolve(std::optional<Index> node) const
    {
        // UID 0 ("$null") is refused along with any UID past the table, so a reference never leads
        // outside "$objects": with five entries, only UIDs 1 to 4 resolve.
        const std::optional<quint64> uid = node ? reader.uid(*node) : std::nullopt;
        if (!uid || *uid == 0 || *uid >= objects.count)
            return std::nullopt;
        return reader.item(objects, *uid);
    }

    std::optional<Index> member(std::optional<Index> dict, const char* key) const
    {
        return dict ? reader.valueForKey(*dict, QLatin1StringView(key)) : std::nullopt;
    }

    // The class name of an object dictionary, null when it has none.
    QString className(std::optional<Index> object) const
    {
        // The object's "$class" UID is followed to the class dictionary and its "$classname" read;
        // a missing member, a bad UID or a name the reader gives no text for yields a null string,
        // which the decoder rejects.
        const auto name = member(resolve(member(object, "$class")), "$classname");
        return name ? reader.string(*name).value_or(QString()) : QString();
    }

    enum class Outcome { Value, None, Damaged };
    // A value kept inline or behind a UID. Only the "$null" reference is no value; a text that
    // reads "$null" is a text. Other kinds are no value; broken bytes are damage.
    Outcome value(Index node, ArchiveValue& out) const
    {
        // Only one hop is taken: a UID that resolves to another UID reaches the switch as a Uid
        // and falls to the default case, no value.
        if (reader.type(node) == BinaryPlistReader::Type::Uid) {
            const auto target = resolve(node);
            if (!target)
                return Outcome::None;
            node = *target;
        }
        switch (reader.type(node)) {
        case BinaryPlistReader::Type::Invalid: return Outcome::Damaged;
        case BinaryPlistReader::Type::String: out = *reader.string(node); return Outcome::Value;
        case BinaryPlistReader::Type::Boolean: out = *reader.boolean(node); return Outcome::Value;
        case BinaryPlistReader::Type::Integer:
            // An integer node the reader gives no number for is left out of the object rather than
            // treated as damage.
            if (const auto number = reader.integer(node)) {
                out = *number;
                return Outcome::Value;
            }
            return Outcome::None;
        default: return Outcome::None;
        }
    }

private:
    const BinaryPlistReader& reader;
    BinaryPlistReader::Refs objects;
};

// What one decoded object and one of its values take in memory.
constexpr qint64 kObjectBytes = qint64(sizeof(ArchivedObject));
constexpr qint64 kValueBytes = qint64(sizeof(std::pair<QString, ArchiveValue>));
} // namespace

QByteArray KeyedArchive::encodeRootArray(const std::vector<ArchivedObject>& objects)
{
    BinaryPlistWriter writer;
    ObjectTable table(writer);
    // The array comes first after "$null", as the platform's archiver lays it out.
    const uint64_t arrayUid = table.reserve();
    std::vector<BinaryPlistWriter::Ref> members;
    members.reserve(objects.size());
    // One "$class" key string is made and reused in every object dictionary and in the array
    // dictionary.
    const BinaryPlistWriter::Ref classKey = writer.string(QStringLiteral("$class"));
    for (const ArchivedObject& object : objects) {
        // Each object's slot is reserved before its values and class are added, so in "$objects"
        // an object comes before the entries it refers to; the slot is filled once its dictionary
        // is built.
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
    // The array's class is made after every object, so its class dictionary follows all of theirs
    // in "$objects".
    const uint64_t arrayClassUid =
        table.classFor(arrayClass, {arrayClass, QStringLiteral("NSArray"), QStringLiteral("NSObject")});
    table.set(arrayUid, writer.dict({{writer.string(QStringLiteral("NS.objects")), writer.array(std::move(members))},
                                     {classKey, table.ref(arrayClassUid)}}));

    // The array was reserved first after "$null", so "root" always refers to UID 1.
    const BinaryPlistWriter::Ref top = writer.dict({{writer.string(QStringLiteral("root")), table.ref(arrayUid)}});
    const BinaryPlistWriter::Ref root =
        writer.dict({{writer.string(QStringLiteral("$version")), writer.integer(kArchiveVersion)},
                     {writer.string(QStringLiteral("$archiver")), writer.string(QLatin1String(kArchiver))},
                     {writer.string(QStringLiteral("$top")), top},
                     {writer.string(QStringLiteral("$objects")), table.objectsArray()}});
    return writer.finish(root);
}

// Objects are charged as decodeRootArray charges them: one object plus its class name, a value
// slot for each value and one for "$class", and for each text value the text and its key.
bool KeyedArchive::withinLimits(const std::vector<ArchivedObject>& objects, ReadBudget::Limits limits)
{
    // The object count is refused up front, as the decoder refuses the member count before reading
    // any object.
    if (qint64(objects.size()) > limits.objects)
        return false;
    ReadBudget budget(limits);
    for (const ArchivedObject& object : objects) {
        // Each value and the "$class" entry.
        if (!budget.takeObject(kObjectBytes + ReadBudget::textBytes(object.className))
            || !budget.takeBytes(kValueBytes * qint64(object.values.size() + 1)))
            return false;
        for (const auto& [key, value] : object.values) {
            if (const auto* text = std::get_if<QString>(&value);
                text && !budget.takeBytes(ReadBudget::textBytes(*text) + ReadBudget::textBytes(key)))
                return false;
        }
    }
    return true;
}

std::optional<std::vector<ArchivedObject>> KeyedArchive::decodeRootArray(const QByteArray& bytes,
                                                                         const std::atomic<bool>* stop,
                                                                         ReadBudget::Limits limits)
{
    // The bytes pass through PropertyList::binaryForm before being opened; anything the reader
    // cannot open yields nothing.
    const auto reader = BinaryPlistReader::open(PropertyList::binaryForm(bytes));
    if (!reader)
        return std::nullopt;
    // "$archiver" has to be exactly "NSKeyedArchiver"; "$version" is never read.
    const auto archiver = reader->valueForKey(reader->top(), QLatin1StringView("$archiver"));
    if (!archiver || reader->string(*archiver) != QLatin1String(kArchiver))
        return std::nullopt;
    const auto objects = reader->valueForKey(reader->top(), QLatin1StringView("$objects"));
    const auto top = reader->valueForKey(reader->top(), QLatin1StringView("$top"));
    const auto table = objects ? reader->items(*objects) : std::nullopt;
    // "$top" has to be a dictionary and "$objects" something the reader can list as items;
    // otherwise nothing is decoded.
    if (!table || !top || reader->type(*top) != BinaryPlistReader::Type::Dict)
        return std::nullopt;

    const ObjectReader archive(*reader, *table);
    // A missing or refused "root" UID leaves the array empty, which makes its class name null and
    // fails the check below.
    const auto array = archive.resolve(archive.member(top, "root"));
    const QString arrayClass = archive.className(array);
    // Both array classes are accepted, although encodeRootArray only ever writes NSMutableArray.
    if (arrayClass != QLatin1String("NSArray") && arrayClass != QLatin1String("NSMutableArray"))
        return std::nullopt;
    const auto membersNode = archive.member(array, "NS.objects");
    const auto members = membersNode ? reader->items(*membersNode) : std::nullopt;
    // Refusing an oversized member count here also bounds the reserve() below.
    if (!members || qint64(members->count) > limits.objects)
        return std::nullopt;

    // An object may be referred to many times: what the records hold may neither outgrow the
    // file nor what a read may build.
    qint64 fileBudget = bytes.size();
    ReadBudget budget(limits);
    std::vector<ArchivedObject> result;
    result.reserve(members->count);
    for (quint64 i = 0; i < members->count; ++i) {
        // The stop flag is read on the first object and on every 256th after it (i = 0, 256, 512,
        // ...), so the check costs little on long archives.
        if (stop && i % kObjectsBetweenLooks == 0 && stop->load(std::memory_order_relaxed))
            return std::nullopt;
        // A member that does not resolve to a dictionary with a class name fails the whole decode,
        // not just that object.
        const auto object = archive.resolve(reader->item(*members, i));
        ArchivedObject decoded;
        decoded.className = archive.className(object);
        const auto entries = object ? reader->entries(*object) : std::nullopt;
        // Each object and each dictionary entry costs one unit of fileBudget, so a 1,000-byte file
        // yields at most 1,000 objects and entries together, however many references share one
        // object.
        if (decoded.className.isEmpty() || !entries || --fileBudget < 0
            || !budget.takeObject(kObjectBytes + ReadBudget::textBytes(decoded.className)))
            return std::nullopt;
        for (quint64 e = 0; e < entries->count; ++e) {
            const auto entry = reader->entry(*entries, e);
            const std::optional<QString> key = entry ? reader->string(entry->key) : std::nullopt;
            // Other readers of the file abort on a key holding U+0000.
            if (!key || key->contains(QChar(0)) || --fileBudget < 0 || !budget.takeBytes(kValueBytes))
                return std::nullopt;
            // Keys starting with '$', "$class" among them, have already been charged like any
            // entry but are not kept as values.
            if (key->startsWith(QLatin1Char('$')))
                continue;
            ArchiveValue value;
            // Damage abandons the whole decode, while a value of another kind or a "$null"
            // reference drops only that key.
            switch (archive.value(entry->value, value)) {
            case ObjectReader::Outcome::Damaged: return std::nullopt;
            case ObjectReader::Outcome::None: break;
            case ObjectReader::Outcome::Value:
                if (const auto* text = std::get_if<QString>(&value);
                    text && !budget.takeBytes(ReadBudget::textBytes(*text) + ReadBudget::textBytes(*key)))
                    return std::nullopt;
                // Values are appended in the order the reader lists the dictionary's entries.
                decoded.values.emplace_back(*key, std::move(value));
                break;
            }
        }
        result.push_back(std::move(decoded));
    }
    return result;
}

} // namespace kit
