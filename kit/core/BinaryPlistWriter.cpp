/*
 * Builds a binary property list in two phases. Each adding method appends a small Object record
 * and returns its index as a Ref; strings, blobs and container references go to side vectors.
 * finish then writes the header, every object in Ref order, the offset table and the trailer.
 * Strings and integers are deduplicated through hash maps, so adding an equal one again returns
 * the first Ref.
 */
#include "kit/core/BinaryPlistWriter.h"

#include <bit>

namespace kit {

namespace {
// The smallest of 1, 2, 4 or 8 bytes that holds the value, e.g. 300 needs 2 and 70000 needs 4.
// These are the widths integer markers can express.
int bytesFor(quint64 value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFFull)
        return 4;
    return 8;
}

// Writes into a buffer sized beforehand.
class Output final {
public:
    explicit Output(qsizetype capacity) { bytes.reserve(capacity); }

    void byte(uint8_t value) { bytes.push_back(char(value)); }
    void bigEndian(quint64 value, int width)
    {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            bytes.push_back(char((value >> shift) & 0xFF));
    }
    void integer(qint64 value)
    {
        // Negative numbers are always eight bytes, read back as signed.
        const int width = value < 0 ? 8 : bytesFor(quint64(value));
        // The low nibble is log2 of the width, so 1, 2, 4 and 8 bytes become 0 to 3. For example,
        // 1000 is written 0x11 0x03 0xE8.
        byte(uint8_t(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
        bigEndian(quint64(value), width);
    }
    void marker(uint8_t kind, quint64 count)
    {
        // Counts up to 14 fit in the marker's low nibble. Larger ones set the nibble to 0x0F and
        // follow with an integer object, so 20 data bytes start 0x4F 0x10 0x14.
        if (count < 15) {
            byte(uint8_t(kind | count));
        } else {
            byte(kind | 0x0F);
            integer(qint64(count));
        }
    }
    void append(const QByteArray& data) { bytes.insert(bytes.end(), data.cbegin(), data.cend()); }
    [[nodiscard]] quint64 size() const { return bytes.size(); }
    [[nodiscard]] QByteArray take() const { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

private:
    std::vector<char> bytes;
};
} // namespace

BinaryPlistWriter::Ref BinaryPlistWriter::add(Kind kind, qint64 value, uint32_t count)
{
    objects.push_back({kind, count, value});
    return Ref(objects.size() - 1);
}

BinaryPlistWriter::Ref BinaryPlistWriter::boolean(bool value) { return add(Kind::Bool, value ? 1 : 0); }

BinaryPlistWriter::Ref BinaryPlistWriter::integer(qint64 value)
{
    if (auto it = integers.constFind(value); it != integers.cend())
        return *it;
    const Ref ref = add(Kind::Int, value);
    integers.insert(value, ref);
    return ref;
}

// The double's bits ride in the signed value field and are written back unchanged, so -0.0 and NaN
// bits survive.
BinaryPlistWriter::Ref BinaryPlistWriter::real(double value) { return add(Kind::Real, std::bit_cast<qint64>(value)); }

BinaryPlistWriter::Ref BinaryPlistWriter::data(const QByteArray& value)
{
    blobs.push_back(value);
    return add(Kind::Data, qint64(blobs.size() - 1));
}

BinaryPlistWriter::Ref BinaryPlistWriter::string(const QString& value)
{
    if (auto it = strings.constFind(value); it != strings.cend())
        return *it;
    texts.push_back(value);
    const Ref ref = add(Kind::String, qint64(texts.size() - 1));
    strings.insert(value, ref);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::uid(quint64 value) { return add(Kind::Uid, qint64(value)); }

BinaryPlistWriter::Ref BinaryPlistWriter::array(std::vector<Ref> items)
{
    const qint64 first = qint64(refs.size());
    refs.insert(refs.end(), items.begin(), items.end());
    return add(Kind::Array, first, uint32_t(items.size()));
}

BinaryPlistWriter::Ref BinaryPlistWriter::dict(std::vector<std::pair<Ref, Ref>> entries)
{
    // Keys are stored first, then values in the same order, matching the binary layout; count is
    // twice the entries and finish halves it for the marker.
    const qint64 first = qint64(refs.size());
    for (const auto& entry : entries)
        refs.push_back(entry.first);
    for (const auto& entry : entries)
        refs.push_back(entry.second);
    return add(Kind::Dict, first, uint32_t(entries.size() * 2));
}

QByteArray BinaryPlistWriter::finish(Ref top) const
{
    const quint64 count = objects.size();
    // The reference width follows the object count, e.g. 300 objects need 2-byte references;
    // 8-byte references are never chosen.
    const int refSize = count <= 0xFF ? 1 : count <= 0xFFFF ? 2 : 4;
    qsizetype textBytes = 0;
    for (const QString& text : texts)
        textBytes += text.size() * 2;
    for (const QByteArray& blob : blobs)
        textBytes += blob.size() + 9;
    Output out(8 + qsizetype(count) * (9 + 8) + textBytes + qsizetype(refs.size()) * refSize + 32);
    out.append(QByteArrayLiteral("bplist00"));
    std::vector<quint64> offsets;
    offsets.reserve(count);
    for (const Object& object : objects) {
        // Offsets are recorded in Ref order before each object is written, so a Ref is its
        // object's position in the offset table.
        offsets.push_back(out.size());
        switch (object.kind) {
        case Kind::Bool: out.byte(object.value ? 0x09 : 0x08); break;
        case Kind::Int: out.integer(object.value); break;
        case Kind::Real:
            out.byte(0x23);
            out.bigEndian(quint64(object.value), 8);
            break;
        case Kind::Data: {
            const QByteArray& blob = blobs[size_t(object.value)];
            out.marker(0x40, quint64(blob.size()));
            out.append(blob);
            break;
        }
        case Kind::Uid: {
            const int width = bytesFor(quint64(object.value));
            out.byte(uint8_t(0x80 | (width - 1)));
            out.bigEndian(quint64(object.value), width);
            break;
        }
        case Kind::String: {
            const QString& text = texts[size_t(object.value)];
            // Readers take the one-byte form as a C string, so U+0000 goes in the UTF-16 form.
            bool ascii = true;
            for (QChar c : text)
                ascii = ascii && c.unicode() > 0 && c.unicode() < 0x80;
            if (ascii) {
                out.marker(0x50, quint64(text.size()));
                out.append(text.toLatin1());
            } else {
                out.marker(0x60, quint64(text.size()));
                for (QChar c : text)
                    out.bigEndian(c.unicode(), 2);
            }
            break;
        }
        case Kind::Array:
        case Kind::Dict: {
            out.marker(object.kind == Kind::Array ? 0xA0 : 0xD0,
                       object.kind == Kind::Array ? object.count : object.count / 2);
            const auto first = refs.begin() + object.value;
            for (auto it = first; it != first + object.count; ++it)
                out.bigEndian(*it, refSize);
            break;
        }
        }
    }
    const quint64 tableOffset = out.size();
    // Every recorded offset is below tableOffset, so this width fits each table entry.
    const int offsetSize = bytesFor(tableOffset);
    for (quint64 offset : offsets)
        out.bigEndian(offset, offsetSize);
    for (int i = 0; i < 6; ++i) // unused, sort version
        out.byte(0);
    out.byte(uint8_t(offsetSize));
    out.byte(uint8_t(refSize));
    // These trailer fields are at trailer+8, +16 and +24, where the reader takes them.
    out.bigEndian(count, 8);
    out.bigEndian(top, 8);
    out.bigEndian(tableOffset, 8);
    return out.take();
}

} // namespace kit
