#pragma once
#include "kit/core/ReadBudget.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <plist/plist.h>

namespace kit {

// Property lists: owned libplist trees for trusted files (the bundle's own), and the mapping
// between property-list bytes and QVariant (string, bool, integer, real, data, array,
// dictionary) for files that may hold anything.
class PropertyList final {
public:
    struct Free {
        void operator()(plist_t node) const { plist_free(node); }
    };
    using Node = std::unique_ptr<void, Free>;

    // A tree from binary or XML bytes; empty on any fault.
    [[nodiscard]] static Node parse(const QByteArray& bytes);
    // The binary form; empty when libplist refuses the tree.
    [[nodiscard]] static QByteArray toBinary(plist_t root);

    // The node's text, or a null QString when it is not a string.
    [[nodiscard]] static QString string(plist_t node);
    [[nodiscard]] static bool isType(plist_t node, plist_type type)
    {
        return node && plist_get_node_type(node) == type;
    }

    // Whether a value of this type can be stored: QString, bool, integers, double, QByteArray,
    // QVariantList or QVariantMap (members of other types are left out when written).
    [[nodiscard]] static bool canHold(const QVariant& value);
    // The binary form of a value, written by our own writer so texts are kept exactly.
    // Dictionary entries whose key holds U+0000 are left out, as readers refuse such files.
    [[nodiscard]] static QByteArray encode(const QVariant& value);
    // What a decoding may build: a million values and 128 MiB of values and texts, a text
    // counted at every reference to it (a settings file holds a few hundred values; a file at the
    // 64 MiB limit holds at most 128 MiB of text once read).
    static constexpr ReadBudget::Limits kLimits{1000000, qint64(128) << 20};

    // The value a binary or XML property list holds (integers as qint64, arrays as QVariantList,
    // dictionaries as QVariantMap; dates, UIDs, sets and members nested too deeply as invalid
    // members). Nothing when the bytes are damaged, hold a dictionary key with U+0000 (other
    // readers abort on it) or would expand shared objects to more values than the document has
    // bytes or than `limits` allow.
    [[nodiscard]] static std::optional<QVariant> decode(const QByteArray& bytes, ReadBudget::Limits limits = kLimits);
    // Whether decode, under `limits`, reads back what encode writes of the value: its values
    // counted as decode counts them (a value it would leave out counted too), none nested deeper
    // than decode reads (64 levels below the root), without writing.
    [[nodiscard]] static bool withinLimits(const QVariant& value, ReadBudget::Limits limits = kLimits);
    // The bytes in the binary form, for BinaryPlistReader: binary bytes as they are, XML
    // converted; empty when too large, too deep, of too many elements or not a property list.
    [[nodiscard]] static QByteArray binaryForm(const QByteArray& bytes);
};

} // namespace kit
