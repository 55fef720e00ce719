#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

namespace kit {

// A string table in the platform's strings-file syntax: `"key" = "value";` entries (a lone
// `"key";` maps the key to itself; unquoted words are allowed), `/* */` and `//` comments, the
// escapes \n \t \r \" \\ \' \UXXXX and octal \ooo, in UTF-8 or UTF-16 (with a byte-order mark).
// A fault keeps the entries read before it.
class StringsFile final {
public:
    using Table = QHash<QString, QString>;

    [[nodiscard]] static Table parse(const QByteArray& bytes);
    // The parsed table of a file, read once and kept; empty when the file is missing or unreadable.
    [[nodiscard]] static std::shared_ptr<const Table> load(const QString& path);
    // Forgets every kept table (tests that rewrite a file).
    static void clearCache();
};

} // namespace kit
