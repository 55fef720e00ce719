#pragma once
#include "kit/core/BinaryPlistWriter.h"

#include <QByteArray>
#include <sys/resource.h>

// Hand-made property lists that once stopped the readers, and a ceiling on the address space so
// that a reader expanding one fails fast instead of taking the machine's memory.
namespace HostileFiles {

// `levels` nested arrays, each referring ten times to the next: a few hundred bytes that expand
// to 10^levels values when references are copied.
kit::BinaryPlistWriter::Ref sharedArrays(kit::BinaryPlistWriter& writer, int levels);

// A dictionary {key: true} with the key as given (U+0000 makes it UTF-16 text).
QByteArray dictionaryWithKey(const QString& key);

// A keyed archive of one record of class `className` whose "content" refers to `value` and which
// also holds `extraKey` (when not empty) with a text value.
QByteArray archiveReferring(kit::BinaryPlistWriter& writer, kit::BinaryPlistWriter::Ref value,
                            const QString& className, const QString& extraKey = {});

// A keyed archive whose root array refers `members` times to one record, whose "content" is a
// text of `textLength` letters: small on disk, enormous once every reference is read.
QByteArray sharedRecords(qint64 members, qint64 textLength);

// Puts something that is no regular file at `path`: "pipe", "device link" (a link to /dev/zero),
// "pipe link" (a link to a pipe beside it) or "folder". False when it could not.
bool placeNonRegular(const QString& path, const QString& kind);
// What is at the path, links not followed: "file", "pipe", "link", "folder", "other" or "none".
QString kindAt(const QString& path);
// The kinds placeNonRegular makes, as `_data()` rows of one QString column "kind".
void addNonRegularRows();

// Limits the process's address space to what it uses now plus `headroom` until destroyed.
class MemoryCeiling final {
public:
    explicit MemoryCeiling(qint64 headroom);
    ~MemoryCeiling();
    MemoryCeiling(const MemoryCeiling&) = delete;
    MemoryCeiling& operator=(const MemoryCeiling&) = delete;

private:
    rlimit saved{};
};

} // namespace HostileFiles
