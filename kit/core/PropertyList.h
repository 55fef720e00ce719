#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <plist/plist.h>

namespace kit {

// Small helpers over libplist: owned trees, parsing that never trusts the bytes, and the
// mapping between property-list values and QVariant (string, bool, integer, real, data,
// array, dictionary).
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

    // A new node for a QVariant; nullptr for types a property list cannot hold.
    [[nodiscard]] static plist_t fromVariant(const QVariant& value);
    // The QVariant for a node (integers as qint64, arrays as QVariantList, dictionaries as
    // QVariantMap); invalid for UIDs, dates and unknown nodes.
    [[nodiscard]] static QVariant toVariant(plist_t node);
};

} // namespace kit
