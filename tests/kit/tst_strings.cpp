/*
 * Tests StringsFile::parse on .strings bytes in several encodings, with escapes, comments and
 * malformed input, and Bundle's key lookup through such a file on disk. parse_data pairs raw bytes
 * with the Table they should give, and parse compares the two. bundleLooksUpATableOnce writes a
 * Localizable.strings into a temporary directory and looks keys up through Bundle. It then
 * rewrites the file to show the parsed table is kept until StringsFile::clearCache.
 */
#include "kit/core/Bundle.h"
#include "kit/core/StringsFile.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using Table = kit::StringsFile::Table;

namespace {
QByteArray encoded(const QString& text, QStringConverter::Encoding encoding)
{
    // WriteBom puts a byte-order mark first, so these rows check that the parser picks the
    // encoding from it; the plain UTF-8 row has none.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}
} // namespace

class StringsTest final : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Table>("expected");
        // Mixes a block comment, a line comment, and entries with and without spaces around the
        // equals sign.
        const QString sample = QStringLiteral("/* 标题 */\n\"chatNetLost\" = \"网络不可用\";\n// line\n\"a\"=\"b\";");
        const Table sampleTable{{"chatNetLost", QStringLiteral("网络不可用")}, {"a", "b"}};
        QTest::newRow("utf-8") << sample.toUtf8() << sampleTable;
        QTest::newRow("utf-8 with bom") << encoded(sample, QStringConverter::Utf8) << sampleTable;
        QTest::newRow("utf-16 le with bom") << encoded(sample, QStringConverter::Utf16LE) << sampleTable;
        QTest::newRow("utf-16 be with bom") << encoded(sample, QStringConverter::Utf16BE) << sampleTable;
        QTest::newRow("escapes")
            << QByteArray("\"k\" = \"line\\nnext\\ttab \\\"q\\\" back\\\\slash \\U4E2D\\u6587 \\101\";")
            << Table{{"k", QStringLiteral("line\nnext\ttab \"q\" back\\slash 中文 A")}};
        QTest::newRow("comment markers inside quotes")
            << QByteArray("\"url\" = \"http://x/*y*/\";") << Table{{"url", "http://x/*y*/"}};
        // Unquoted keys and values are read as words, and a key on its own maps to itself.
        QTest::newRow("unquoted words and lone key")
            << QByteArray("key_1 = value.2;\n\"same\";") << Table{{"key_1", "value.2"}, {"same", "same"}};
        // A repeated key keeps the last value.
        QTest::newRow("later entry wins") << QByteArray("\"k\"=\"1\"; \"k\"=\"2\";") << Table{{"k", "2"}};
        QTest::newRow("empty") << QByteArray() << Table{};
        // Parsing stops at the first broken entry and keeps every entry before it.
        QTest::newRow("unterminated value keeps what came before")
            << QByteArray("\"a\" = \"1\"; \"b\" = \"2") << Table{{"a", "1"}};
        // c is dropped too, although well formed, because it comes after the entry where parsing
        // stopped.
        QTest::newRow("missing semicolon") << QByteArray("\"a\" = \"1\"; \"b\" = \"2\" \"c\" = \"3\";") << Table{{"a", "1"}};
        QTest::newRow("unterminated comment") << QByteArray("\"a\" = \"1\"; /* open") << Table{{"a", "1"}};
        QTest::newRow("dangling escape") << QByteArray("\"a\" = \"1\"; \"b\" = \"\\") << Table{{"a", "1"}};
        // The length is given because the bytes start with a NUL, which would end a plain char
        // pointer at zero bytes.
        QTest::newRow("binary noise") << QByteArray("\x00\xff\x10\"=;", 6) << Table{};
    }
    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Table, expected);
        QCOMPARE(kit::StringsFile::parse(bytes), expected);
    }

    void bundleLooksUpATableOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Localizable.strings");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\"hello\" = \"你好\";");
        file.close();

        const kit::Bundle bundle = kit::Bundle::atPath(dir.path());
        QCOMPARE(bundle.localizedStringForKey("hello", {}, "Localizable"), QStringLiteral("你好"));
        // A missing key with no value given returns the key itself, while a given value is
        // returned instead.
        QCOMPARE(bundle.localizedStringForKey("absent", {}, "Localizable"), QStringLiteral("absent"));
        QCOMPARE(bundle.localizedStringForKey("absent", "fallback", "Localizable"), QStringLiteral("fallback"));
        // A table with no file behind it also returns the key.
        QCOMPARE(bundle.localizedStringForKey("hello", {}, "Other"), QStringLiteral("hello"));

        // The parsed table is kept: a rewritten file is seen only after the cache is cleared.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("\"hello\" = \"hi\";");
        file.close();
        QCOMPARE(bundle.localizedStringForKey("hello", {}, "Localizable"), QStringLiteral("你好"));
        // The cache is process-wide, so clearing it makes the next lookup read the rewritten file.
        kit::StringsFile::clearCache();
        QCOMPARE(bundle.localizedStringForKey("hello", {}, "Localizable"), QStringLiteral("hi"));
    }
};

QTEST_GUILESS_MAIN(StringsTest)
#include "tst_strings.moc"
