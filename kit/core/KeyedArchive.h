#pragma once
#include "kit/core/ReadBudget.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace kit {

// A value an archived object keeps under a key: integer, text or flag.
using ArchiveValue = std::variant<qint64, QString, bool>;

// One archived object: its class name and its values in key order.
struct ArchivedObject {
    QString className;
    std::vector<std::pair<QString, ArchiveValue>> values;

    bool operator==(const ArchivedObject&) const = default;
};

// The platform's keyed-archive layout for a root array of objects, as a binary property list:
// "$archiver" "NSKeyedArchiver", "$version" 100000, "$top" {"root": UID}, and "$objects" starting
// with "$null", holding the array ("NS.objects" of UIDs, class NSMutableArray), one dictionary per
// object with its "$class" UID, every value as an object of its own, and the class dictionaries
// ("$classname", "$classes").
class KeyedArchive final {
public:
    // What a decoding may build: 200,000 objects (ten times a long real conversation of 20,000
    // records) and 256 MiB of objects, values and texts, a text counted at every reference to it
    // (a file at the 64 MiB limit holds at most 128 MiB of text once read).
    static constexpr ReadBudget::Limits kLimits{200000, qint64(256) << 20};

    [[nodiscard]] static QByteArray encodeRootArray(const std::vector<ArchivedObject>& objects);
    // Whether decodeRootArray, under `limits`, reads back what encodeRootArray writes of these
    // objects: they are counted as it counts them, without writing anything.
    [[nodiscard]] static bool withinLimits(const std::vector<ArchivedObject>& objects, ReadBudget::Limits limits = kLimits);
    // The root array, or nothing when the bytes are not a keyed archive of an array of objects.
    // Values may be stored inline or by reference; values of other kinds, and the "$null"
    // reference (0), are left out of the object. Nothing either when the objects would outgrow
    // `limits` or the bytes (an object shared by many references counts at each), or when a
    // dictionary key holds U+0000. Once `stop` is set the decoding gives up early and returns
    // nothing, so a reader nobody waits for can be let go.
    [[nodiscard]] static std::optional<std::vector<ArchivedObject>> decodeRootArray(
        const QByteArray& bytes, const std::atomic<bool>* stop = nullptr, ReadBudget::Limits limits = kLimits);
};

} // namespace kit
