#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace kit {

// Writes a binary property list ("bplist00") straight from values. Building a libplist tree
// first costs as much as serialising it, which large archives cannot afford. Strings and
// integers are stored once however often they are added.
class BinaryPlistWriter final {
public:
    using Ref = uint32_t;

    Ref boolean(bool value);
    Ref integer(qint64 value);
    Ref real(double value);
    Ref data(const QByteArray& value);
    // Every UTF-16 unit is kept; a text with U+0000 or beyond ASCII is stored as UTF-16.
    Ref string(const QString& value);
    Ref uid(quint64 value);
    Ref array(std::vector<Ref> items);
    Ref dict(std::vector<std::pair<Ref, Ref>> entries);

    // The whole document with `top` as its root object.
    [[nodiscard]] QByteArray finish(Ref top) const;

private:
    enum class Kind : uint8_t { Bool, Int, Real, Data, String, Uid, Array, Dict };
    // Kept small and flat: large archives hold hundreds of thousands of these.
    struct Object {
        Kind kind;
        uint32_t count = 0;  // refs of an array or dict (dict: keys then values)
        qint64 value = 0;    // bool, int, uid, a real's bits; index into `texts` or `blobs`; first ref otherwise
    };
    Ref add(Kind kind, qint64 value, uint32_t count = 0);

    std::vector<Object> objects;
    std::vector<QString> texts;
    std::vector<QByteArray> blobs;
    std::vector<Ref> refs;
    QHash<QString, Ref> strings;
    QHash<qint64, Ref> integers;
};

} // namespace kit
