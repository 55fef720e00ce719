#include "kit/core/PropertyList.h"

#include "kit/core/BinaryPlistReader.h"
#include "kit/core/BinaryPlistWriter.h"

#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kit {

namespace {
// Nesting deeper than this is no document we write; refusing it keeps recursion bounded.
constexpr int kMaxDepth = 64;

// What one value takes in memory beside its text: the variant and its place in a list or map.
constexpr qint64 kValueBytes = 2 * qint64(sizeof(QVariant));

// Turns a document into values, refusing it as a whole at the first fault.
class Decoder final {
public:
    using Index = BinaryPlistReader::Index;
    using Type = BinaryPlistReader::Type;

    // Every value costs one from `fileBudget`, however often its object is referred to, and its
    // memory from `limits`.
    Decoder(const BinaryPlistReader& reader, qint64 fileBudget, ReadBudget::Limits limits)
        : reader(reader), fileBudget(fileBudget), budget(limits)
    {
    }

    std::optional<QVariant> value(Index index, int depth)
    {
        if (--fileBudget < 0 || !budget.takeObject(kValueBytes))
            return std::nullopt;
        // Deeper nesting, cycles included, is left out as no value, as it always was.
        if (depth > kMaxDepth)
            return QVariant();
        switch (reader.type(index)) {
        case Type::Invalid: return std::nullopt;
        case Type::Boolean: return QVariant(*reader.boolean(index));
        case Type::Integer: return optionalVariant(reader.integer(index));
        case Type::Real: return QVariant(*reader.real(index));
        case Type::Data: {
            QByteArray data = *reader.data(index);
            return budget.takeBytes(data.size()) ? std::optional<QVariant>(std::move(data)) : std::nullopt;
        }
        case Type::String: {
            QString text = *reader.string(index);
            return budget.takeBytes(ReadBudget::textBytes(text)) ? std::optional<QVariant>(std::move(text)) : std::nullopt;
        }
        case Type::Array: {
            const auto items = reader.items(index);
            if (!items)
                return std::nullopt;
            QVariantList list;
            for (quint64 i = 0; i < items->count; ++i) {
                const auto item = reader.item(*items, i);
                auto member = item ? value(*item, depth + 1) : std::nullopt;
                if (!member)
                    return std::nullopt;
                list.append(std::move(*member));
            }
            return list;
        }
        case Type::Dict: {
            const auto entries = reader.entries(index);
            if (!entries)
                return std::nullopt;
            QVariantMap map;
            for (quint64 i = 0; i < entries->count; ++i) {
                const auto entry = reader.entry(*entries, i);
                const std::optional<QString> key = entry ? reader.string(entry->key) : std::nullopt;
                if (!key || key->contains(QChar(0)) || !budget.takeBytes(ReadBudget::textBytes(*key)))
                    return std::nullopt;
                auto member = value(entry->value, depth + 1);
                if (!member)
                    return std::nullopt;
                map.insert(*key, std::move(*member));
            }
            return map;
        }
        default: return QVariant();  // dates, UIDs, null, sets: no value here
        }
    }

private:
    template <typename T>
    static std::optional<QVariant> optionalVariant(const std::optional<T>& v)
    {
        return v ? std::optional<QVariant>(QVariant::fromValue(*v)) : std::nullopt;
    }

    const BinaryPlistReader& reader;
    qint64 fileBudget;
    ReadBudget budget;
};

// libplist builds a tree of about 110 bytes per element of an XML document (a 28 MB document of
// four million flags takes 440 MB): more tags than this are refused before it reads them.
constexpr qint64 kMaxXmlTags = 2000000;

// Whether an XML document is small enough in elements and nesting for libplist, which recurses,
// to build its tree: counted before it reads anything.
bool xmlWithinBounds(const QByteArray& bytes)
{
    int depth = 0;
    qint64 tags = 0;
    for (qsizetype at = bytes.indexOf('<'); at >= 0; at = bytes.indexOf('<', at + 1)) {
        if (++tags > kMaxXmlTags)
            return false;
        const QByteArrayView rest = QByteArrayView(bytes).sliced(at + 1);
        const bool closing = rest.startsWith("/");
        const QByteArrayView name = closing ? rest.sliced(1) : rest;
        if (!name.startsWith("array") && !name.startsWith("dict"))
            continue;
        const qsizetype end = bytes.indexOf('>', at);
        if (closing)
            --depth;
        else if ((end < 0 || bytes.at(end - 1) != '/') && ++depth > kMaxDepth)
            return false;
    }
    return true;
}

BinaryPlistWriter::Ref encodeInto(BinaryPlistWriter& writer, const QVariant& value, bool& ok)
{
    switch (value.typeId()) {
    case QMetaType::QString: return writer.string(value.toString());
    case QMetaType::Bool: return writer.boolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return writer.integer(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return writer.real(value.toDouble());
    case QMetaType::QByteArray: return writer.data(value.toByteArray());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        std::vector<BinaryPlistWriter::Ref> items;
        for (const QVariant& item : value.toList()) {
            if (PropertyList::canHold(item))
                items.push_back(encodeInto(writer, item, ok));
        }
        return writer.array(std::move(items));
    }
    case QMetaType::QVariantMap: {
        std::vector<std::pair<BinaryPlistWriter::Ref, BinaryPlistWriter::Ref>> entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // A key holding U+0000 would make the whole file unreadable: leave the entry out.
            if (PropertyList::canHold(it.value()) && !it.key().contains(QChar(0)))
                entries.emplace_back(writer.string(it.key()), encodeInto(writer, it.value(), ok));
        }
        return writer.dict(std::move(entries));
    }
    default:
        ok = false;
        return 0;
    }
}

// What Decoder charges for the value once written and read back; false too for a value nested
// deeper than it reads, which it would leave out.
bool chargeFor(const QVariant& value, ReadBudget& budget, int depth)
{
    if (depth > kMaxDepth || !budget.takeObject(kValueBytes))
        return false;
    switch (value.typeId()) {
    case QMetaType::QString: return budget.takeBytes(ReadBudget::textBytes(value.toString()));
    case QMetaType::QByteArray: return budget.takeBytes(value.toByteArray().size());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList items = value.toList();
        return std::all_of(items.cbegin(), items.cend(),
                           [&](const QVariant& item) { return chargeFor(item, budget, depth + 1); });
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!budget.takeBytes(ReadBudget::textBytes(it.key())) || !chargeFor(it.value(), budget, depth + 1))
                return false;
        }
        return true;
    }
    default: return true;
    }
}
} // namespace

PropertyList::Node PropertyList::parse(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return {};
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    return Node(root);
}

QByteArray PropertyList::toBinary(plist_t root)
{
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    QByteArray bytes(data, data ? qsizetype(length) : 0);
    if (data)
        plist_to_bin_free(data);
    return bytes;
}

QString PropertyList::string(plist_t node)
{
    if (!isType(node, PLIST_STRING))
        return {};
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? QString::fromUtf8(text, qsizetype(length)) : QString(QLatin1String(""));
}

bool PropertyList::canHold(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QByteArray:
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap: return true;
    default: return false;
    }
}

QByteArray PropertyList::encode(const QVariant& value)
{
    BinaryPlistWriter writer;
    bool ok = true;
    const BinaryPlistWriter::Ref root = encodeInto(writer, value, ok);
    return ok ? writer.finish(root) : QByteArray();
}

QByteArray PropertyList::binaryForm(const QByteArray& bytes)
{
    if (bytes.size() > BinaryPlistReader::kMaxBytes)
        return {};
    if (BinaryPlistReader::isBinary(bytes))
        return bytes;
    // Other forms (XML) hold no shared objects; libplist reads them, ours reads the result.
    if (!xmlWithinBounds(bytes))
        return {};
    const Node tree = parse(bytes);
    return tree ? toBinary(tree.get()) : QByteArray();
}

bool PropertyList::withinLimits(const QVariant& value, ReadBudget::Limits limits)
{
    ReadBudget budget(limits);
    return chargeFor(value, budget, 0);
}

std::optional<QVariant> PropertyList::decode(const QByteArray& bytes, ReadBudget::Limits limits)
{
    const QByteArray binary = binaryForm(bytes);
    const auto reader = BinaryPlistReader::open(binary);
    if (!reader)
        return std::nullopt;
    return Decoder(*reader, binary.size(), limits).value(reader->top(), 0);
}

} // namespace kit
