#pragma once
#include <QByteArray>
#include <QHash>
#include <QLatin1StringView>
#include <QString>
#include <cstdint>
#include <optional>

namespace kit {

// Reads a binary property list ("bplist00") in place, trusting none of its bytes. Objects are
// reached by their number in the offset table and decoded when asked for, so shared references
// are never expanded and a read costs no more than the file is large. Texts come back exactly as
// stored: every UTF-16 unit, including U+0000, a leading U+FEFF and lone surrogates.
// Not thread-safe: decoded texts are kept so a text shared by many objects is decoded once.
class BinaryPlistReader final {
public:
    using Index = quint64;
    enum class Type : uint8_t { Invalid, Null, Boolean, Integer, Real, Date, Data, String, Uid, Array, Dict, Other };
    struct Entry {
        Index key;
        Index value;
    };
    // An array's members or a dictionary's entries, read from the bytes one at a time, so a
    // container costs nothing however many references it holds.
    struct Refs {
        quint64 start = 0;
        quint64 count = 0;  // members, or key-value entries
    };

    // Larger documents are refused before anything is read.
    static constexpr qsizetype kMaxBytes = qsizetype(64) << 20;

    [[nodiscard]] static bool isBinary(const QByteArray& bytes) { return bytes.startsWith("bplist00"); }
    // Nothing when the header, the trailer or the offset table is out of shape.
    [[nodiscard]] static std::optional<BinaryPlistReader> open(const QByteArray& bytes);

    [[nodiscard]] Index top() const { return topIndex; }
    // Invalid for an object whose bytes are out of shape or out of bounds.
    [[nodiscard]] Type type(Index index) const;

    // Each is empty unless the object is of that kind and whole.
    [[nodiscard]] std::optional<bool> boolean(Index index) const;
    // 1-, 2- and 4-byte integers are unsigned, 8-byte ones signed; a 16-byte one only in range.
    [[nodiscard]] std::optional<qint64> integer(Index index) const;
    // A real; for a date, its seconds since 2001-01-01.
    [[nodiscard]] std::optional<double> real(Index index) const;
    [[nodiscard]] std::optional<QByteArray> data(Index index) const;
    [[nodiscard]] std::optional<QString> string(Index index) const;
    [[nodiscard]] std::optional<quint64> uid(Index index) const;
    [[nodiscard]] std::optional<Refs> items(Index array) const;
    [[nodiscard]] std::optional<Refs> entries(Index dict) const;
    // Member or entry `i` (below `count`); empty when a reference points past the last object.
    [[nodiscard]] std::optional<Index> item(const Refs& array, quint64 i) const;
    [[nodiscard]] std::optional<Entry> entry(const Refs& dict, quint64 i) const;
    // The value under a key, looked up without decoding the other keys.
    [[nodiscard]] std::optional<Index> valueForKey(Index dict, QLatin1StringView key) const;

private:
    struct Object {
        Type type = Type::Invalid;
        quint64 start = 0;  // first byte after the marker and its count
        quint64 count = 0;  // bytes, UTF-16 units or references
        int width = 0;      // bytes of a number or UID, or of one unit otherwise
    };
    explicit BinaryPlistReader(const QByteArray& bytes) : bytes(bytes) {}
    [[nodiscard]] Object object(Index index) const;
    [[nodiscard]] quint64 number(quint64 at, int width) const;
    [[nodiscard]] std::optional<Index> ref(quint64 at) const;

    QByteArray bytes;
    int offsetSize = 0;
    int refSize = 0;
    quint64 objectCount = 0;
    Index topIndex = 0;
    quint64 tableOffset = 0;
    mutable QHash<Index, QString> texts;
};

} // namespace kit
