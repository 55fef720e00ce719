/*
 * Builds binary property lists and keyed archives that strain a reader, places non-regular entries
 * in the file system, and caps the address space. Functions that take a BinaryPlistWriter only add
 * objects to it and return a Ref. The ones returning bytes make and finish a writer of their own.
 * MemoryCeiling changes RLIMIT_AS for the whole process from its construction until its
 * destruction.
 */
#include "HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace HostileFiles {

using kit::BinaryPlistWriter;

// With levels 3, the result is an array of ten references to an array of ten references to an
// array of ten references to "x": 1000 strings once copied out. With levels 0, it returns the
// string itself.
BinaryPlistWriter::Ref sharedArrays(BinaryPlistWriter& writer, int levels)
{
    BinaryPlistWriter::Ref ref = writer.string(QStringLiteral("x"));
    for (int i = 0; i < levels; ++i)
        ref = writer.array(std::vector<BinaryPlistWriter::Ref>(10, ref));
    return ref;
}

QByteArray dictionaryWithKey(const QString& key)
{
    BinaryPlistWriter writer;
    return writer.finish(writer.dict({{writer.string(QStringLiteral("guideView")), writer.boolean(true)},
                                      {writer.string(key), writer.boolean(true)}}));
}

// The uid numbers index $objects in the order it is built below, so the two must change together.
// Object 6, the text "y", is always present, and it is referred to only when extraKey is given.
QByteArray archiveReferring(BinaryPlistWriter& writer, BinaryPlistWriter::Ref value, const QString& className,
                            const QString& extraKey)
{
    auto text = [&](const char* s) { return writer.string(QLatin1String(s)); };
    // $objects: 0 "$null", 1 the array, 2 the record, 3 and 4 their classes, 5 the value, 6 a text.
    const auto arrayObject = writer.dict({{text("NS.objects"), writer.array({writer.uid(2)})}, {text("$class"), writer.uid(3)}});
    std::vector<std::pair<BinaryPlistWriter::Ref, BinaryPlistWriter::Ref>> record{{text("content"), writer.uid(5)},
                                                                                  {text("$class"), writer.uid(4)}};
    if (!extraKey.isEmpty())
        record.emplace_back(writer.string(extraKey), writer.uid(6));
    const auto arrayClass = writer.dict({{text("$classname"), text("NSMutableArray")}});
    const auto recordClass = writer.dict({{text("$classname"), writer.string(className)}});
    const auto objects =
        writer.array({text("$null"), arrayObject, writer.dict(std::move(record)), arrayClass, recordClass, value, text("y")});
    return writer.finish(writer.dict({{text("$archiver"), text("NSKeyedArchiver")},
                                      {text("$version"), writer.integer(100000)},
                                      {text("$top"), writer.dict({{text("root"), writer.uid(1)}})},
                                      {text("$objects"), objects}}));
}

// $objects: 0 "$null", 1 the array, 2 the record, 3 the record's class, 4 the text, 5 the array's
// class. Every array member is uid(2). For example, 1,000,000 members with a 1,000-letter text
// read as about 10^9 letters if each reference is copied.
QByteArray sharedRecords(qint64 members, qint64 textLength)
{
    BinaryPlistWriter writer;
    auto text = [&](const char* s) { return writer.string(QLatin1String(s)); };
    const auto record = writer.dict({{text("content"), writer.uid(4)}, {text("$class"), writer.uid(3)}});
    const auto array = writer.dict(
        {{text("NS.objects"), writer.array(std::vector<BinaryPlistWriter::Ref>(size_t(members), writer.uid(2)))},
         {text("$class"), writer.uid(5)}});
    const auto objects = writer.array({text("$null"), array, record, writer.dict({{text("$classname"), text("QVChatModel")}}),
                                       writer.string(QString(qsizetype(textLength), QLatin1Char('x'))),
                                       writer.dict({{text("$classname"), text("NSMutableArray")}})});
    return writer.finish(writer.dict({{text("$archiver"), text("NSKeyedArchiver")},
                                      {text("$version"), writer.integer(100000)},
                                      {text("$top"), writer.dict({{text("root"), writer.uid(1)}})},
                                      {text("$objects"), objects}}));
}

// "pipe link" makes a pipe at path + ".pipe" and then a link at path to it; when the pipe cannot
// be made, no link is made. Any other kind gives false.
bool placeNonRegular(const QString& path, const QString& kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("pipe"))
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == QLatin1String("device link"))
        return ::symlink("/dev/zero", name.constData()) == 0;
    if (kind == QLatin1String("pipe link"))
        return ::mkfifo(name + ".pipe", 0600) == 0 && ::symlink(name + ".pipe", name.constData()) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path);
    return false;
}

// lstat reports the link itself rather than its target, so a "device link" reads "link".
QString kindAt(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("none");
    if (S_ISREG(status.st_mode))
        return QStringLiteral("file");
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("pipe");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("link");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("folder");
    return QStringLiteral("other");
}

// Each row's name is the same text as its "kind" value.
void addNonRegularRows()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"pipe", "device link", "pipe link", "folder"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// The first field of /proc/self/statm is the process's total size in pages; multiplied by the page
// size, it gives the current address space. If the file cannot be read, pages stays 0 and the cap
// is the headroom alone. The soft limit is held at the hard limit, since it may not exceed it.
MemoryCeiling::MemoryCeiling(qint64 headroom)
{
    getrlimit(RLIMIT_AS, &saved);
    qint64 pages = 0;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly))
        pages = statm.readAll().split(' ').value(0).toLongLong();
    rlimit limit = saved;
    limit.rlim_cur = rlim_t(pages * sysconf(_SC_PAGESIZE) + headroom);
    if (saved.rlim_max != RLIM_INFINITY && limit.rlim_cur > saved.rlim_max)
        limit.rlim_cur = saved.rlim_max;
    setrlimit(RLIMIT_AS, &limit);
}

// Restores the limits as they were before construction.
MemoryCeiling::~MemoryCeiling() { setrlimit(RLIMIT_AS, &saved); }

} // namespace HostileFiles
