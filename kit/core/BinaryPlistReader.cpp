/*
 * Decodes a binary property list held in memory without copying its objects. open checks the
 * header and reads the trailer: the offset and reference widths, the object count, the top object
 * and where the offset table starts. Every accessor then goes through object, which looks up an
 * object's offset in the table, reads its marker byte and bounds its payload against the table
 * start. The typed getters turn that Object description into a value, while item and entry read
 * container references straight from the bytes. texts, the cache of decoded strings, is the only
 * member that changes after open.
 */
#include "kit/core/BinaryPlistReader.h"

#include <bit>
#include <cstring>

namespace kit {

namespace {
constexpr quint64 kHeaderSize = 8;
constexpr quint64 kTrailerSize = 32;
} // namespace

std::optional<BinaryPlistReader> BinaryPlistReader::open(const QByteArray& bytes)
{
    const quint64 size = quint64(bytes.size());
    // The smallest document accepted is the header, one marker byte and the trailer, 41 bytes.
    // Checking this first keeps the trailer reads at trailer+6 through trailer+31 inside the
    // buffer.
    if (!isBinary(bytes) || bytes.size() > kMaxBytes || size < kHeaderSize + 1 + kTrailerSize)
        return std::nullopt;
    BinaryPlistReader reader(bytes);
    const quint64 trailer = size - kTrailerSize;
    reader.offsetSize = uint8_t(bytes[qsizetype(trailer + 6)]);
    reader.refSize = uint8_t(bytes[qsizetype(trailer + 7)]);
    reader.objectCount = reader.number(trailer + 8, 8);
    reader.topIndex = reader.number(trailer + 16, 8);
    reader.tableOffset = reader.number(trailer + 24, 8);
    if (reader.offsetSize < 1 || reader.offsetSize > 8 || reader.refSize < 1 || reader.refSize > 8)
        return std::nullopt;
    // The offset table sits between the objects and the trailer.
    if (reader.objectCount == 0 || reader.topIndex >= reader.objectCount || reader.tableOffset <= kHeaderSize
        || reader.tableOffset > trailer
        || reader.objectCount > (trailer - reader.tableOffset) / quint64(reader.offsetSize))
        return std::nullopt;
    // From here every offset-table entry lies before the trailer, so object can read the entry for
    // any index below objectCount. For example, 10 objects with offsetSize 2 need 20 bytes between
    // tableOffset and the trailer.
    return reader;
}

// Big-endian unsigned read of 1 to 8 bytes; callers keep at + width inside the buffer. For
// example, bytes 01 02 with width 2 give 258.
quint64 BinaryPlistReader::number(quint64 at, int width) const
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | data[i];
    return value;
}

BinaryPlistReader::Object BinaryPlistReader::object(Index index) const
{
    Object result;
    if (index >= objectCount)
        return result;
    const quint64 offset = number(tableOffset + index * quint64(offsetSize), offsetSize);
    // Objects lie between the header and the offset table.
    const quint64 end = tableOffset;
    // A corrupt table entry pointing into the header, or at or past the table, gives Invalid, so
    // the table or trailer is never decoded as an object.
    if (offset < kHeaderSize || offset >= end)
        return result;
    const uint8_t marker = uint8_t(bytes[qsizetype(offset)]);
    const int high = marker >> 4;
    const int low = marker & 0x0F;
    quint64 at = offset + 1;

    // A count of 15 or more follows the marker as an integer object.
    auto count = [&]() -> std::optional<quint64> {
        if (low != 0x0F)
            return quint64(low);
        if (at >= end)
            return std::nullopt;
        const uint8_t countMarker = uint8_t(bytes[qsizetype(at)]);
        // The count's own marker must be an integer (high nibble 1) of at most 8 bytes; 0x11 means
        // a 2-byte count. Because at < end already holds, the subtraction cannot wrap.
        const int width = 1 << (countMarker & 0x0F);
        if ((countMarker >> 4) != 0x1 || width > 8 || end - at - 1 < quint64(width))
            return std::nullopt;
        const quint64 value = number(at + 1, width);
        at += 1 + quint64(width);
        return value;
    };
    auto fixed = [&](Type type, int width) {
        if (end - at >= quint64(width))
            result = {type, at, 0, width};
        return result;
    };
    // Dividing the remaining bytes by unit, instead of multiplying count by unit, keeps a huge
    // claimed count from overflowing. For example, 3 two-byte units need 6 bytes before the table.
    auto counted = [&](Type type, quint64 unit) {
        const std::optional<quint64> n = count();
        if (n && *n <= (end - at) / unit)
            result = {type, at, *n, int(unit)};
        return result;
    };

    switch (high) {
    case 0x0:
        if (low == 0x0)
            result = {Type::Null, at, 0, 0};
        else if (low == 0x8 || low == 0x9)
            result = {Type::Boolean, at, quint64(low == 0x9), 0};
        return result;
    case 0x1: return low <= 4 ? fixed(Type::Integer, 1 << low) : result;
    case 0x2: return low == 2 || low == 3 ? fixed(Type::Real, 1 << low) : result;
    case 0x3: return low == 3 ? fixed(Type::Date, 8) : result;
    case 0x4: return counted(Type::Data, 1);
    case 0x5: return counted(Type::String, 1);
    case 0x6: return counted(Type::String, 2);
    // The low nibble is the width minus one, so a UID may claim up to 16 bytes; uid accepts only
    // widths up to 8.
    case 0x8: return fixed(Type::Uid, low + 1);
    case 0xA: return counted(Type::Array, quint64(refSize));
    case 0xD: return counted(Type::Dict, 2 * quint64(refSize));
    default:
        // Sets, UTF-8 strings and reserved markers: well-formed enough to skip, not read.
        result.type = Type::Other;
        return result;
    }
}

BinaryPlistReader::Type BinaryPlistReader::type(Index index) const { return object(index).type; }

std::optional<bool> BinaryPlistReader::boolean(Index index) const
{
    const Object o = object(index);
    return o.type == Type::Boolean ? std::optional<bool>(o.count != 0) : std::nullopt;
}

std::optional<qint64> BinaryPlistReader::integer(Index index) const
{
    const Object o = object(index);
    if (o.type != Type::Integer)
        return std::nullopt;
    // Widths 1, 2 and 4 come back non-negative. An 8-byte value is reinterpreted as signed, so all
    // 0xFF bytes read as -1.
    if (o.width <= 8)
        return qint64(number(o.start, o.width));
    // 128-bit: the high half must only extend the sign of the low half.
    const quint64 high = number(o.start, 8);
    const qint64 low = qint64(number(o.start + 8, 8));
    // For example, -1 stored in 16 bytes is all 0xFF: high is ~0 and low is negative, so -1 is
    // returned. Any value needing more than 64 bits fails both tests.
    if ((low >= 0 && high == 0) || (low < 0 && high == ~quint64(0)))
        return low;
    return std::nullopt;
}

std::optional<double> BinaryPlistReader::real(Index index) const
{
    const Object o = object(index);
    if (o.type != Type::Real && o.type != Type::Date)
        return std::nullopt;
    if (o.width == 4)
        return double(std::bit_cast<float>(uint32_t(number(o.start, 4))));
    return std::bit_cast<double>(number(o.start, 8));
}

std::optional<QByteArray> BinaryPlistReader::data(Index index) const
{
    const Object o = object(index);
    if (o.type != Type::Data)
        return std::nullopt;
    return bytes.mid(qsizetype(o.start), qsizetype(o.count));
}

std::optional<QString> BinaryPlistReader::string(Index index) const
{
    // Checked first so a key compared in many valueForKey calls is decoded once; only strings that
    // decoded are stored.
    if (auto it = texts.constFind(index); it != texts.cend())
        return *it;
    const Object o = object(index);
    if (o.type != Type::String)
        return std::nullopt;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData()) + o.start;
    QString text;
    if (o.width == 1) {
        text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(o.count));
    } else {
        text.resize(qsizetype(o.count));
        QChar* out = text.data();
        for (quint64 i = 0; i < o.count; ++i)
            out[i] = QChar(char16_t((data[2 * i] << 8) | data[2 * i + 1]));
    }
    texts.insert(index, text);
    return text;
}

std::optional<quint64> BinaryPlistReader::uid(Index index) const
{
    const Object o = object(index);
    if (o.type != Type::Uid || o.width > 8)
        return std::nullopt;
    return number(o.start, o.width);
}

std::optional<BinaryPlistReader::Index> BinaryPlistReader::ref(quint64 at) const
{
    const Index index = number(at, refSize);
    return index < objectCount ? std::optional<Index>(index) : std::nullopt;
}

std::optional<BinaryPlistReader::Refs> BinaryPlistReader::items(Index array) const
{
    const Object o = object(array);
    return o.type == Type::Array ? std::optional<Refs>(Refs{o.start, o.count}) : std::nullopt;
}

std::optional<BinaryPlistReader::Refs> BinaryPlistReader::entries(Index dict) const
{
    const Object o = object(dict);
    return o.type == Type::Dict ? std::optional<Refs>(Refs{o.start, o.count}) : std::nullopt;
}

std::optional<BinaryPlistReader::Index> BinaryPlistReader::item(const Refs& array, quint64 i) const
{
    return ref(array.start + i * quint64(refSize));
}

std::optional<BinaryPlistReader::Entry> BinaryPlistReader::entry(const Refs& dict, quint64 i) const
{
    const auto key = ref(dict.start + i * quint64(refSize));
    // Values start count references after the keys. With 3 entries and refSize 1, entry 1's key is
    // at start+1 and its value at start+4.
    const auto value = ref(dict.start + (dict.count + i) * quint64(refSize));
    if (!key || !value)
        return std::nullopt;
    return Entry{*key, *value};
}

std::optional<BinaryPlistReader::Index> BinaryPlistReader::valueForKey(Index dict, QLatin1StringView key) const
{
    const Object o = object(dict);
    if (o.type != Type::Dict)
        return std::nullopt;
    for (quint64 i = 0; i < o.count; ++i) {
        const Index keyRef = number(o.start + i * quint64(refSize), refSize);
        const Index valueRef = number(o.start + (o.count + i) * quint64(refSize), refSize);
        // A broken reference ends the search with nothing rather than skipping the pair; keys that
        // are not strings yield no text and are passed over.
        if (keyRef >= objectCount || valueRef >= objectCount)
            return std::nullopt;
        if (const auto text = string(keyRef); text && *text == key)
            return valueRef;
    }
    return std::nullopt;
}

} // namespace kit
