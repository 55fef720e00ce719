/*
 * Checks that KeyedArchive turns a list of class-named records into binary property-list bytes and
 * back, and that decodeRootArray refuses bytes that are no archive of an array instead of crashing
 * or building without limit. Helpers assemble archives by hand, through libplist nodes or
 * kit::BinaryPlistWriter and HostileFiles, to reach shapes the encoder never writes. Round trips
 * compare class names and key-value pairs. Hostile inputs only check that the result tests false,
 * several of them under a HostileFiles::MemoryCeiling of 512 MiB. Some tests pass ReadBudget
 * limits, a record count and a byte count, to find exactly where the bound trips.
 */
#include "kit/core/KeyedArchive.h"
#include "kit/core/PropertyList.h"
#include "support/HostileFiles.h"

#include <QRandomGenerator>
#include <QtTest>

using kit::ArchivedObject;
using kit::KeyedArchive;
using kit::ReadBudget;

namespace {
// Two "Note" records share keys but differ in count and done, covering a negative integer, one
// above 32 bits (2^40), multi-line CJK text with quotes and an empty string; "Other" has no values
// at all.
std::vector<ArchivedObject> sample()
{
    return {
        {QStringLiteral("Note"),
         {{QStringLiteral("count"), qint64(-7)},
          {QStringLiteral("text"), QStringLiteral("第一行\n第二行 \"quoted\"")},
          {QStringLiteral("done"), true},
          {QStringLiteral("empty"), QString()}}},
        {QStringLiteral("Note"),
         {{QStringLiteral("count"), qint64(1) << 40},
          {QStringLiteral("text"), QStringLiteral("第一行\n第二行 \"quoted\"")},
          {QStringLiteral("done"), false},
          {QStringLiteral("empty"), QString()}}},
        {QStringLiteral("Other"), {}},
    };
}

// A keyed archive assembled by hand, for shapes our encoder never writes.
QByteArray archiveWith(plist_t objects, uint64_t rootUid = 1)
{
    // Only the root is held in a Node; every other node, including the caller's objects array,
    // becomes a child of it through plist_dict_set_item.
    kit::PropertyList::Node root(plist_new_dict());
    plist_t top = plist_new_dict();
    // Index 0 of "$objects" is "$null", so the default root of 1 names the first real object;
    // callers pass 0 or 99 to point it at "$null" or past the end.
    plist_dict_set_item(top, "root", plist_new_uid(rootUid));
    plist_dict_set_item(root.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root.get(), "$version", plist_new_uint(100000));
    plist_dict_set_item(root.get(), "$top", top);
    plist_dict_set_item(root.get(), "$objects", objects);
    return kit::PropertyList::toBinary(root.get());
}

// A class entry whose "$classes" chain holds only its own name, with no superclasses.
plist_t classDict(const char* name)
{
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "$classname", plist_new_string(name));
    plist_t chain = plist_new_array();
    plist_array_append_item(chain, plist_new_string(name));
    plist_dict_set_item(dict, "$classes", chain);
    return dict;
}
// "$null", an array holding one member UID, and the array's class entry.
QByteArray arrayArchive(uint64_t member, plist_t classEntry, uint64_t rootUid)
{
    // Layout: index 0 "$null", index 1 the array, index 2 the class entry.
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t array = plist_new_dict();
    plist_t members = plist_new_array();
    plist_array_append_item(members, plist_new_uid(member));
    plist_dict_set_item(array, "NS.objects", members);
    // The UID is fixed at 2 because classEntry is always appended third, at index 2.
    plist_dict_set_item(array, "$class", plist_new_uid(2));
    plist_array_append_item(objects, array);
    plist_array_append_item(objects, classEntry);
    return archiveWith(objects, rootUid);
}
} // namespace

class KeyedArchiveTest final : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsClassesKeysAndKinds()
    {
        const auto objects = sample();
        // The result tests as a boolean and is then dereferenced as a vector of records.
        const auto decoded = KeyedArchive::decodeRootArray(KeyedArchive::encodeRootArray(objects));
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), objects.size());
        for (size_t i = 0; i < objects.size(); ++i) {
            QCOMPARE((*decoded)[i].className, objects[i].className);
            QCOMPARE((*decoded)[i].values.size(), objects[i].values.size());
            // Values are found by key rather than by position, so the decoder may return them in
            // any order; with the sizes already equal, no extra key can slip through.
            for (const auto& [key, value] : objects[i].values) {
                const auto& values = (*decoded)[i].values;
                auto it = std::find_if(values.begin(), values.end(), [&](const auto& kv) { return kv.first == key; });
                QVERIFY2(it != values.end(), qPrintable(key));
                QVERIFY2(it->second == value, qPrintable(key));
            }
        }
        // Encoding no records must give a present but empty result, which differs from a refusal.
        const auto empty = KeyedArchive::decodeRootArray(KeyedArchive::encodeRootArray({}));
        QVERIFY(empty);
        QVERIFY(empty->empty());
    }

    // Sizes that change the binary form: long strings and counts (extended lengths), integer
    // widths, and object counts past one- and two-byte references.
    void roundTripAtEverySize_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("two-byte references") << 300;
        QTest::newRow("four-byte references") << 9000;
    }
    void roundTripAtEverySize()
    {
        QFETCH(int, count);
        std::vector<ArchivedObject> objects;
        for (int i = 0; i < count; ++i) {
            // Sign alternates with i and the exponent is i % 63, so magnitudes run from 2^0 to
            // 2^62: i = 5 gives -32, i = 62 gives 2^62.
            const qint64 number = (i % 2 ? -1 : 1) * (qint64(1) << (i % 63));
            // At i = 0 both strings are empty; "wide" repeats code point 0x4E00 + i up to 32
            // times, so it needs more than one byte per character.
            objects.push_back({QStringLiteral("Row"),
                               {{QStringLiteral("n"), number},
                                {QStringLiteral("ascii"), QString(i % 40, QLatin1Char('a' + i % 26))},
                                {QStringLiteral("wide"), QString(i % 33, QChar(0x4E00 + i))},
                                {QStringLiteral("flag"), i % 3 == 0}}});
        }
        const auto decoded = KeyedArchive::decodeRootArray(KeyedArchive::encodeRootArray(objects));
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), objects.size());
        for (int i = 0; i < count; ++i)
            QVERIFY2((*decoded)[i] == objects[i], qPrintable(QString::number(i)));
    }

    void readsInlineValuesAndSkipsNullReferences()
    {
        // Objects: 0 "$null", 1 the root array with member UID 2 and class UID 4, 2 the record
        // with class UID 3, 3 "Thing", 4 "NSArray".
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        plist_t array = plist_new_dict();
        plist_t members = plist_new_array();
        plist_array_append_item(members, plist_new_uid(2));
        plist_dict_set_item(array, "NS.objects", members);
        plist_dict_set_item(array, "$class", plist_new_uid(4));
        plist_array_append_item(objects, array);
        plist_t object = plist_new_dict();
        plist_dict_set_item(object, "type", plist_new_uint(2));      // inline, as encodeInteger writes
        plist_dict_set_item(object, "stop", plist_new_bool(1));
        // UID 0 refers to "$null"; the expected record shows the key dropped, not kept as an empty
        // value.
        plist_dict_set_item(object, "title", plist_new_uid(0));      // nil
        // A nested array is not a kind a record keeps, so "nested" is missing from the expected
        // record as well.
        plist_dict_set_item(object, "nested", plist_new_array());    // another kind
        plist_dict_set_item(object, "$class", plist_new_uid(3));
        plist_array_append_item(objects, object);
        plist_array_append_item(objects, classDict("Thing"));
        plist_array_append_item(objects, classDict("NSArray"));

        const auto decoded = KeyedArchive::decodeRootArray(archiveWith(objects));
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), size_t(1));
        const ArchivedObject expected{QStringLiteral("Thing"),
                                      {{QStringLiteral("type"), qint64(2)}, {QStringLiteral("stop"), true}}};
        QVERIFY((*decoded)[0] == expected);
    }

    void refusesWhatIsNoArchiveOfAnArray_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = KeyedArchive::encodeRootArray(sample());
        QTest::newRow("empty") << QByteArray();
        // The first eight bytes are only the format's header, with no objects behind them.
        QTest::newRow("header only") << good.left(8);
        // Cuts at fixed and relative offsets; size - 33 removes the 32-byte binary-plist trailer
        // and the last byte before it.
        for (int cut : {16, 64, int(good.size()) / 2, int(good.size()) - 33, int(good.size()) - 1})
            QTest::newRow(qPrintable(QStringLiteral("truncated at %1").arg(cut))) << good.left(cut);
        QTest::newRow("text") << QByteArray("hello, this is not a property list");
        // Valid property lists that are still no keyed archive: an XML array, and a dictionary
        // without the archiver keys.
        QTest::newRow("xml array")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>");
        QTest::newRow("dict without archiver")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><true/></dict></plist>");

        // Built on arrayArchive's three-object layout: a root UID of 0 names "$null", 99 lies past
        // the end, a string stands where a class dictionary belongs, and member UID 7 points at no
        // object.
        QTest::newRow("root is $null") << arrayArchive(1, classDict("NSMutableArray"), 0);
        QTest::newRow("root out of range") << arrayArchive(1, classDict("NSMutableArray"), 99);
        QTest::newRow("array class is no dictionary") << arrayArchive(1, plist_new_string("not a class"), 1);
        QTest::newRow("member out of range") << arrayArchive(7, classDict("NSMutableArray"), 1);
    }
    void refusesWhatIsNoArchiveOfAnArray()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!KeyedArchive::decodeRootArray(bytes));
    }

    // libplist's dictionary walk asserted on such a key and aborted the process.
    void keyHoldingNulMakesTheArchiveDamaged_data()
    {
        QTest::addColumn<QString>("key");
        // Both keys hold a NUL code unit; the é forces one into a UTF-16 key, while the other
        // stays ASCII.
        QTest::newRow("UTF-16 key") << QStringLiteral("cont\u00e9\0nt");
        QTest::newRow("ASCII key") << QStringLiteral("a\0b");
    }
    void keyHoldingNulMakesTheArchiveDamaged()
    {
        QFETCH(QString, key);
        kit::BinaryPlistWriter writer;
        const QByteArray bytes =
            HostileFiles::archiveReferring(writer, writer.string(QStringLiteral("x")), QStringLiteral("Note"), key);
        QVERIFY(!KeyedArchive::decodeRootArray(bytes));
        // The same builder with a NUL-free key decodes, so the refusal above comes from the NUL
        // alone.
        kit::BinaryPlistWriter plain;
        QVERIFY(KeyedArchive::decodeRootArray(HostileFiles::archiveReferring(
            plain, plain.string(QStringLiteral("x")), QStringLiteral("Note"), QStringLiteral("extra"))));
    }

    // A few hundred bytes of arrays referring to each other expanded to gigabytes; references are
    // followed only where a record needs them.
    void sharedReferencesAreNeverExpanded()
    {
        kit::BinaryPlistWriter writer;
        const QByteArray bytes =
            HostileFiles::archiveReferring(writer, HostileFiles::sharedArrays(writer, 10), QStringLiteral("Note"));
        // The file stays under 1 KiB, so any large build-up while decoding could only come from
        // following references.
        QVERIFY(bytes.size() < 1024);
        const HostileFiles::MemoryCeiling ceiling(qint64(512) << 20);
        const auto decoded = KeyedArchive::decodeRootArray(bytes);
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), size_t(1));
        QVERIFY(decoded->front().values.empty());  // an array is no value a record keeps
    }

    // One record referred to from the array a million times reads as damage, not as a million
    // records from a small file.
    void recordsMayNotOutgrowTheFile()
    {
        kit::BinaryPlistWriter writer;
        auto text = [&](const char* s) { return writer.string(QLatin1String(s)); };
        // Objects: 0 "$null", 1 the root array, 2 the record whose content is UID 4 "long text"
        // and class UID 3 "Note", 5 the "NSArray" class.
        const auto record = writer.dict({{text("content"), writer.uid(4)}, {text("$class"), writer.uid(3)}});
        // The array lists UID 2, the same record, 200000 times.
        const auto array = writer.dict({{text("NS.objects"), writer.array(std::vector<kit::BinaryPlistWriter::Ref>(
                                                                 200000, writer.uid(2)))},
                                        {text("$class"), writer.uid(5)}});
        const auto objects = writer.array({text("$null"), array, record,
                                           writer.dict({{text("$classname"), text("Note")}}), text("long text"),
                                           writer.dict({{text("$classname"), text("NSArray")}})});
        const auto root = writer.dict({{text("$archiver"), text("NSKeyedArchiver")},
                                       {text("$top"), writer.dict({{text("root"), writer.uid(1)}})},
                                       {text("$objects"), objects}});
        const QByteArray bytes = writer.finish(root);
        QVERIFY(!KeyedArchive::decodeRootArray(bytes));
    }

    // What a read builds is bounded, not only the bytes it reads: files of references to one record
    // or to one long text are damage, read under a memory ceiling without exhausting it.
    void readsPastTheBoundAreDamage_data()
    {
        QTest::addColumn<qint64>("members");
        QTest::addColumn<qint64>("textLength");
        // Rows: 16 Mi references to one record with one-character text; 100000 records sharing one
        // text of 1 Mi characters; one record more than kLimits.objects allows.
        QTest::newRow("16 MB of references to one record") << (qint64(16) << 20) << qint64(1);
        QTest::newRow("records sharing a long text") << qint64(100000) << (qint64(1) << 20);
        QTest::newRow("one record more than the bound") << KeyedArchive::kLimits.objects + 1 << qint64(1);
    }
    void readsPastTheBoundAreDamage()
    {
        QFETCH(qint64, members);
        QFETCH(qint64, textLength);
        const QByteArray bytes = HostileFiles::sharedRecords(members, textLength);
        // Every file is under 17 MiB, so a refusal cannot come from the input size; it must come
        // from what the read would build.
        QVERIFY(bytes.size() < (qint64(17) << 20));
        const HostileFiles::MemoryCeiling ceiling(qint64(512) << 20);
        QVERIFY(!KeyedArchive::decodeRootArray(bytes));
    }

    // The bound counts records and the memory they take, a text again at every reference.
    void boundCountsRecordsAndEveryReferenceToATextAgain()
    {
        const QByteArray bytes = HostileFiles::sharedRecords(10, 1000);
        constexpr qint64 kMany = qint64(1) << 30;
        // Limits are {records, bytes}: exactly 10 records decode at a bound of 10 and are refused
        // at 9, so the bound is inclusive.
        QCOMPARE(KeyedArchive::decodeRootArray(bytes, nullptr, {10, kMany})->size(), size_t(10));
        QVERIFY(!KeyedArchive::decodeRootArray(bytes, nullptr, {9, kMany}));
        // Ten references to a text of 2,000 bytes build 20,000 bytes of text.
        QVERIFY(KeyedArchive::decodeRootArray(bytes, nullptr, {10, 10 * (2000 + 1024)}));
        // 5 * 2000 = 10000 bytes is below the 20000 bytes of text alone, so the read is refused;
        // the 1024 per record allowed above covers everything besides the text.
        QVERIFY(!KeyedArchive::decodeRootArray(bytes, nullptr, {10, 5 * 2000}));
    }

    // A long real conversation (10,000 questions with their answers) reads within a fifth of the
    // bound.
    void longConversationReadsWellWithinTheBound()
    {
        std::vector<ArchivedObject> records;
        const QString question = QStringLiteral("请帮我把这段话改得更正式一些，谢谢。Please keep it short.");
        // Each answer repeats its sentence eight times, so every odd record carries a long text.
        const QString answer = QStringLiteral("好的，这是修改后的版本：尊敬的各位同事，感谢大家的支持。 Here is the revised text. ").repeated(8);
        for (int i = 0; i < 20000; ++i) {
            const bool asked = i % 2 == 0;
            records.push_back({QStringLiteral("QVChatModel"),
                               {{QStringLiteral("type"), qint64(asked ? 0 : 1)},
                                {QStringLiteral("content"), (asked ? question : answer) + QString::number(i)},
                                {QStringLiteral("title"), QString()},
                                {QStringLiteral("stop"), i % 13 == 0},
                                {QStringLiteral("languageApple"), asked ? QString() : QStringLiteral("zh-CN")},
                                {QStringLiteral("language"), QString()},
                                {QStringLiteral("isLanguage"), false}}});
        }
        // A fifth of both the record and the byte bound of kLimits.
        const ReadBudget::Limits fifth{KeyedArchive::kLimits.objects / 5, KeyedArchive::kLimits.bytes / 5};
        const auto decoded = KeyedArchive::decodeRootArray(KeyedArchive::encodeRootArray(records), nullptr, fifth);
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), records.size());
        QVERIFY(decoded->back() == records.back());
    }

    void survivesRandomDamage()
    {
        const QByteArray good = KeyedArchive::encodeRootArray(sample());
        // A fixed seed makes every run apply the same damage.
        QRandomGenerator random(20240607);
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = good;
            // Between 1 and 6 random bytes are overwritten in each copy.
            const int flips = 1 + random.bounded(6);
            for (int i = 0; i < flips; ++i)
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            (void)KeyedArchive::decodeRootArray(bytes); // must return, whatever it says
        }
        for (int round = 0; round < 200; ++round) {
            // Noise is 1 to 511 bytes; even rounds start with the "bplist00" magic so they get
            // past the header check into the parser.
            QByteArray noise(random.bounded(1, 512), Qt::Uninitialized);
            for (char& c : noise)
                c = char(random.bounded(256));
            if (round % 2 == 0)
                noise.replace(0, 8, "bplist00");
            QVERIFY(!KeyedArchive::decodeRootArray(noise));
        }
    }
};

QTEST_GUILESS_MAIN(KeyedArchiveTest)
#include "tst_keyedarchive.moc"
