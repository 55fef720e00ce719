/*
 * Builds a binary property list in memory. Each add call appends an object and returns its index
 * as a Ref, so containers point at objects by number and the top object is chosen only at finish.
 * Equal integers and equal strings share one object; booleans, uids, arrays and dicts are appended
 * anew on every call. finish writes the "bplist00" header, every object in the order it was added,
 * an offset table and a 32-byte trailer.
 */
#include "kit/BinaryPlistWriter.h"

namespace kit {

namespace {
// Picks the smallest of 1, 2, 4 or 8 bytes that holds the value, e.g. 300 needs 2 and 70000 needs
// 4.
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

// Writes the low `bytes` bytes of value, most significant first: 0x012C with 2 bytes gives 01 2C.
void putBigEndian(QByteArray& out, quint64 value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

void putInteger(QByteArray& out, qint64 value)
{
    // Negative numbers are always eight bytes, read back as signed.
    const int bytes = value < 0 ? 8 : bytesFor(quint64(value));
    // The marker's low nibble is log2 of the byte count, so 300 is written as 0x11, 01, 2C.
    const int power = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3;
    out.append(char(0x10 | power));
    putBigEndian(out, quint64(value), bytes);
}

// Counts below 15 fit in the marker's low nibble; larger counts set the nibble to 0xF and follow
// it with an integer object, so a 20-character ASCII string starts 0x5F, 0x10, 0x14.
void putMarker(QByteArray& out, uint8_t kind, quint64 count)
{
    if (count < 15) {
        out.append(char(kind | count));
    } else {
        out.append(char(kind | 0x0F));
        putInteger(out, qint64(count));
    }
}
} // namespace

BinaryPlistWriter::Ref BinaryPlistWriter::add(Object object)
{
    objects.push_back(std::move(object));
    // The Ref is the object's position in objects, which is also its object number in the file
    // finish writes.
    return Ref(objects.size() - 1);
}

BinaryPlistWriter::Ref BinaryPlistWriter::boolean(bool value) { return add({Kind::Bool, value ? 1 : 0, {}, {}}); }

BinaryPlistWriter::Ref BinaryPlistWriter::integer(qint64 value)
{
    // Returns the earlier object for a value already added, so repeated integers cost one object
    // and one offset.
    if (auto it = integers.constFind(value); it != integers.cend())
        return *it;
    const Ref ref = add({Kind::Int, value, {}, {}});
    integers.insert(value, ref);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::string(const QString& value)
{
    if (auto it = strings.constFind(value); it != strings.cend())
        return *it;
    const Ref ref = add({Kind::String, 0, value, {}});
    strings.insert(value, ref);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::uid(quint64 value) { return add({Kind::Uid, qint64(value), {}, {}}); }

BinaryPlistWriter::Ref BinaryPlistWriter::array(std::vector<Ref> items) { return add({Kind::Array, 0, {}, std::move(items)}); }

BinaryPlistWriter::Ref BinaryPlistWriter::dict(std::vector<std::pair<Ref, Ref>> entries)
{
    // Keeps all keys first and then all values, in the order given: {(k1,v1),(k2,v2)} is stored as
    // k1 k2 v1 v2, the layout finish writes after the dict marker.
    std::vector<Ref> refs(entries.size() * 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        refs[i] = entries[i].first;
        refs[entries.size() + i] = entries[i].second;
    }
    return add({Kind::Dict, 0, {}, std::move(refs)});
}

QByteArray BinaryPlistWriter::finish(Ref top) const
{
    const quint64 count = objects.size();
    // Reference width depends on the total object count, e.g. 300 objects make every reference in
    // arrays and dicts 2 bytes.
    const int refSize = count <= 0xFF ? 1 : count <= 0xFFFF ? 2 : 4;
    QByteArray out;
    out.reserve(qsizetype(count * 16 + 64));
    out.append("bplist00", 8);
    std::vector<quint64> offsets;
    offsets.reserve(count);
    for (const Object& object : objects) {
        // Offsets are pushed in object order, so entry i of the offset table locates object i,
        // matching the Refs handed out by add.
        offsets.push_back(quint64(out.size()));
        switch (object.kind) {
        case Kind::Bool: out.append(char(object.number ? 0x09 : 0x08)); break;
        case Kind::Int: putInteger(out, object.number); break;
        case Kind::Uid: {
            const int bytes = bytesFor(quint64(object.number));
            out.append(char(0x80 | (bytes - 1)));
            putBigEndian(out, quint64(object.number), bytes);
            break;
        }
        case Kind::String: {
            const QString& text = object.text;
            // ASCII text goes out as one byte per character under marker 0x5; any other text goes
            // out as big-endian UTF-16 code units under 0x6, counted in units rather than
            // characters.
            bool ascii = true;
            for (QChar c : text)
                ascii = ascii && c.unicode() < 0x80;
            if (ascii) {
                putMarker(out, 0x50, quint64(text.size()));
                out.append(text.toLatin1());
            } else {
                putMarker(out, 0x60, quint64(text.size()));
                for (QChar c : text)
                    putBigEndian(out, c.unicode(), 2);
            }
            break;
        }
        case Kind::Array:
            putMarker(out, 0xA0, object.refs.size());
            for (Ref ref : object.refs)
                putBigEndian(out, ref, refSize);
            break;
        case Kind::Dict:
            // A dict's count is its number of pairs, half the stored refs.
            putMarker(out, 0xD0, object.refs.size() / 2);
            for (Ref ref : object.refs)
                putBigEndian(out, ref, refSize);
            break;
        }
    }
    const quint64 tableOffset = quint64(out.size());
    // The table's own offset is at least as large as every object offset, so its width fits every
    // entry.
    const int offsetSize = bytesFor(tableOffset);
    for (quint64 offset : offsets)
        putBigEndian(out, offset, offsetSize);
    // The trailer's remaining fields are the offset width, the ref width and three 8-byte numbers:
    // object count, top object and offset-table position.
    out.append(QByteArray(6, '\0')); // unused, sort version
    out.append(char(offsetSize));
    out.append(char(refSize));
    putBigEndian(out, count, 8);
    putBigEndian(out, top, 8);
    putBigEndian(out, tableOffset, 8);
    return out;
}

} // namespace kit
