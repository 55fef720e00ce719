/*
 * Checks UserDefaults against the file it keeps on disk, under a fresh temporary home for each
 * test. The usual pattern sets values, synchronises, calls resetStandardForTesting and reads back
 * through the same reference, so the values come from the file as on a new launch. Other tests
 * cover the delayed save queue and retries after a failed write, skipping writes that change
 * nothing, a depth limit on nested values, unreadable or non-regular files at the defaults path,
 * exact round trips of awkward texts, and how the typed getters convert stored values.
 * storedString reads a key straight from the file to show what was saved without going through
 * UserDefaults.
 */
#include "kit/core/UserDefaults.h"
#include "kit/core/PropertyList.h"
#include "kit/core/Dispatch.h"
#include "support/FileBytes.h"
#include "support/HostileFiles.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/WaitBounds.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <cstdlib>
#include <limits>

using kit::UserDefaults;

namespace {
// The value the file on the disk holds under `key`.
QString storedString(const QString& path, const QString& key)
{
    QFile file(path);
    // Three distinct answers keep a missing file, an undecodable one and a missing key apart. A
    // missing key gives an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("no file");
    const std::optional<QVariant> root = kit::PropertyList::decode(file.readAll());
    return root ? root->toMap().value(key).toString() : QStringLiteral("unreadable");
}
} // namespace

class UserDefaultsTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;

private slots:
    void init()
    {
        // The new home comes before the reset, so the next standardUserDefaults() resolves its
        // file path under it, as valuesSurviveARestart checks.
        home = std::make_unique<TempHome>();
        UserDefaults::resetStandardForTesting();
    }
    // Unsaved changes are dropped while the root still exists, so nothing is written at exit.
    void cleanup()
    {
        UserDefaults::resetStandardForTesting();
        home.reset();
    }

    void valuesSurviveARestart()
    {
        auto& defaults = UserDefaults::standardUserDefaults();
        QVERIFY(defaults.filePath().startsWith(home->path() + QStringLiteral("/Library/Preferences/")));
        defaults.setObject(QStringLiteral("zh-Hans"), QStringLiteral("configurationLanguage"));
        defaults.setBool(true, QStringLiteral("guideView"));
        defaults.setInteger(-42, QStringLiteral("count"));
        defaults.setObject(QVariantList{QStringLiteral("a"), 2, false}, QStringLiteral("categoryList"));
        defaults.setObject(QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}, QStringLiteral("map"));
        // Set and removed before the save, so the key must be absent after the reload.
        defaults.setObject(QStringLiteral("gone"), QStringLiteral("removed"));
        defaults.removeObjectForKey(QStringLiteral("removed"));
        QVERIFY(defaults.synchronize());

        // libplist, a standard reader, sees the same values.
        const QByteArray bytes = readFile(defaults.filePath());
        // bplist00 is the binary property list header, so the file is written in the binary form.
        QVERIFY(bytes.startsWith("bplist00"));
        const kit::PropertyList::Node root = kit::PropertyList::parse(bytes);
        QVERIFY(kit::PropertyList::isType(root.get(), PLIST_DICT));
        QCOMPARE(kit::PropertyList::string(plist_dict_get_item(root.get(), "configurationLanguage")),
                 QStringLiteral("zh-Hans"));
        QVERIFY(kit::PropertyList::isType(plist_dict_get_item(root.get(), "categoryList"), PLIST_ARRAY));

        // The reads below go through the reference taken before the reset, so the test relies on
        // the standard object outliving the reset and reloading from the file.
        UserDefaults::resetStandardForTesting();
        QCOMPARE(defaults.stringForKey(QStringLiteral("configurationLanguage")), QStringLiteral("zh-Hans"));
        QCOMPARE(defaults.boolForKey(QStringLiteral("guideView")), true);
        QCOMPARE(defaults.integerForKey(QStringLiteral("count")), -42);
        QCOMPARE(defaults.arrayForKey(QStringLiteral("categoryList")),
                 (QVariantList{QStringLiteral("a"), qint64(2), false}));
        QCOMPARE(defaults.dictionaryForKey(QStringLiteral("map")).value(QStringLiteral("k")).toString(),
                 QStringLiteral("v"));
        QVERIFY(!defaults.objectForKey(QStringLiteral("removed")).isValid());
        // A missing key gives a null string, not only an empty one.
        QVERIFY(defaults.stringForKey(QStringLiteral("missing")).isNull());
    }

    void changesAreWrittenSoonWithoutSynchronize()
    {
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(QStringLiteral("1"), QStringLiteral("pinglun"));
        // There is no synchronize here: the save queue must write the file on its own within
        // waits::kSaveMs.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(defaults.filePath()), waits::kSaveMs);
        UserDefaults::resetStandardForTesting();
        QCOMPARE(defaults.stringForKey(QStringLiteral("pinglun")), QStringLiteral("1"));
    }

    // A write that fails leaves the change unsaved: it is written again after a short back-off,
    // or with the next change, whichever comes first.
    void failedWriteIsWrittenAgain_data()
    {
        QTest::addColumn<bool>("changeAgain");
        QTest::newRow("after the back-off") << false;
        QTest::newRow("with the next change") << true;
    }
    void failedWriteIsWrittenAgain()
    {
        QFETCH(bool, changeAgain);
        auto& defaults = UserDefaults::standardUserDefaults();
        const QString path = defaults.filePath();
        const QString key = QStringLiteral("configurationLanguage");
        // Something in the way: every write fails until it goes.
        QVERIFY(QDir().mkpath(path));
        defaults.setObject(QStringLiteral("zh-Hans"), key);
        QVERIFY(!defaults.synchronize());
        // The save queue's write of the change failed too.
        QVERIFY(kit::Dispatch::waitForSaves(waits::bound(10000)));
        QVERIFY(QDir().rmdir(path));
        if (changeAgain)
            defaults.setObject(QStringLiteral("en"), key);
        // With changeAgain the later value "en" must win. Without it, the retry after the back-off
        // must write "zh-Hans" by itself.
        QTRY_COMPARE_WITH_TIMEOUT(storedString(path, key), changeAgain ? QStringLiteral("en") : QStringLiteral("zh-Hans"),
                                  waits::bound(10000));
    }

    // Every launch sets the same few values; only a real change (value or kind) costs a write.
    void settingTheStoredValueWritesNothing()
    {
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(QStringLiteral("3"), QStringLiteral("pinglun"));
        defaults.setBool(true, QStringLiteral("guideView"));
        QVERIFY(defaults.synchronize());
        // Removing the file makes any later write visible: if the next two unchanged sets were
        // saved, the file would reappear.
        QVERIFY(QFile::remove(defaults.filePath()));

        defaults.setObject(QStringLiteral("3"), QStringLiteral("pinglun"));
        defaults.setBool(true, QStringLiteral("guideView"));
        QVERIFY(defaults.synchronize());
        QVERIFY(!QFile::exists(defaults.filePath()));

        // Same key and same truth value, but a different kind. Replacing the flag with the integer
        // 1 counts as a change, and it reads back as LongLong.
        defaults.setInteger(1, QStringLiteral("guideView"));
        QVERIFY(defaults.synchronize());
        UserDefaults::resetStandardForTesting();
        QCOMPARE(defaults.objectForKey(QStringLiteral("guideView")).typeId(), int(QMetaType::LongLong));
        // pinglun was not set again after the file was removed, yet it comes back, so the write
        // caused by guideView saves the whole dictionary.
        QCOMPARE(defaults.stringForKey(QStringLiteral("pinglun")), QStringLiteral("3"));
    }

    // A read leaves out what lies deeper than 64 levels below the file's root, so a save holding
    // that is refused: the file keeps what it held, byte for byte, and the next launch reads it.
    void deepValuesAreWrittenOnlyWhereTheReaderKeepsThem_data()
    {
        QTest::addColumn<int>("depth");  // of the text, the file's root dictionary being level 0
        QTest::addColumn<bool>("written");
        QTest::newRow("64 levels") << 64 << true;
        QTest::newRow("65 levels") << 65 << false;
    }
    void deepValuesAreWrittenOnlyWhereTheReaderKeepsThem()
    {
        QFETCH(int, depth);
        QFETCH(bool, written);
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(QStringLiteral("old"), QStringLiteral("nested"));
        QVERIFY(defaults.synchronize());
        const QByteArray old = readFile(defaults.filePath());

        // The key's value is level 1; each list puts the text one level further down.
        QVariant nested = QStringLiteral("deep");
        // Depth 64 wraps the text in 63 lists: the outer list is level 1, and the text ends at
        // level 64, the deepest kept. Depth 65 puts the text at level 65, and the save is refused.
        for (int level = 1; level < depth; ++level)
            nested = QVariantList{nested};
        LogCapture log;
        defaults.setObject(nested, QStringLiteral("nested"));
        QCOMPARE(defaults.synchronize(), written);
        // A refused save logs this warning; a successful one logs none.
        QCOMPARE(log.holdsLineStartingWith(QStringLiteral("talqo.kit warning: could not write")), !written);
        if (!written)
            QCOMPARE(readFile(defaults.filePath()), old);

        UserDefaults::resetStandardForTesting();
        QCOMPARE(defaults.objectForKey(QStringLiteral("nested")), written ? nested : QVariant(QStringLiteral("old")));
    }

    // A file that cannot be read is kept aside before anything writes over it; an earlier one
    // stays as NAME.damaged.1.
    void unreadableFileIsKeptAsideAndDefaultsStartEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage") << QByteArray("bplist00\x01\x02garbage");
        // A valid one-key file cut off after 30 bytes.
        QTest::newRow("truncated") << HostileFiles::dictionaryWithKey(QStringLiteral("pinglun")).left(30);
        kit::BinaryPlistWriter writer;
        // A readable file whose root is an array, not a dictionary.
        QTest::newRow("array at the root") << writer.finish(writer.array({writer.integer(1)}));
        // libplist's dictionary walk asserts on such a key: every launch aborted.
        QTest::newRow("key holding U+0000") << HostileFiles::dictionaryWithKey(QStringLiteral("pin\u00e9\0g"));
        const auto bomb = HostileFiles::sharedArrays(writer, 9);
        QTest::newRow("shared references") << writer.finish(writer.dict({{writer.string(QStringLiteral("k")), bomb}}));
        // 16 MB of references to one flag: each costs a byte on disk and a value once read.
        kit::BinaryPlistWriter many;
        // size_t(16) << 20 is 16,777,216 entries, all referring to the one boolean object.
        const auto flags = many.array(std::vector<kit::BinaryPlistWriter::Ref>(size_t(16) << 20, many.boolean(true)));
        QTest::newRow("values past the read bound") << many.finish(many.dict({{many.string(QStringLiteral("k")), flags}}));
        // Six million XML elements: a tree of 660 MB once libplist has read them.
        QTest::newRow("XML of millions of elements")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key><array>")
                   + QByteArray("<true/>").repeated(6000000) + QByteArray("</array></dict></plist>");
    }
    void unreadableFileIsKeptAsideAndDefaultsStartEmpty()
    {
        QFETCH(QByteArray, bytes);
        const QString path = UserDefaults::standardUserDefaults().filePath();
        const QString aside = path + QStringLiteral(".damaged");
        // In the second round, round one's aside file is already in place and must move to
        // .damaged.1. The trailing space makes round two's bytes differ, so the two aside files
        // can be told apart.
        for (int round = 0; round < 2; ++round) {
            writeFile(path, bytes + QByteArray(round, ' '));
            {
                // The ceiling of 512 MB applies only while the reset reads the file, and is lifted
                // when the block ends.
                const HostileFiles::MemoryCeiling ceiling(qint64(512) << 20);
                UserDefaults::resetStandardForTesting();
            }
            auto& defaults = UserDefaults::standardUserDefaults();
            QVERIFY(!defaults.objectForKey(QStringLiteral("guideView")).isValid());
            // The unreadable file has been moved, not copied: nothing is at the path until the
            // defaults write a new file.
            QVERIFY(!QFile::exists(path));
            QCOMPARE(readFile(aside), bytes + QByteArray(round, ' '));
            // The launch's own writes start a fresh file.
            defaults.setBool(true, QStringLiteral("guideView"));
            QVERIFY(defaults.synchronize());
            UserDefaults::resetStandardForTesting();
            QVERIFY(defaults.boolForKey(QStringLiteral("guideView")));
            // The new save leaves the aside copy as it was.
            QCOMPARE(readFile(aside), bytes + QByteArray(round, ' '));
        }
        QCOMPARE(readFile(aside + QStringLiteral(".1")), bytes);
    }

    // Something that is no file at the defaults' path is not waited on or read and stays where it
    // is; the defaults start empty and are not written over it.
    void nonRegularFileIsLeftWhereItIs_data() { HostileFiles::addNonRegularRows(); }
    void nonRegularFileIsLeftWhereItIs()
    {
        QFETCH(QString, kind);
        const QString path = UserDefaults::standardUserDefaults().filePath();
        QVERIFY(HostileFiles::placeNonRegular(path, kind));
        // Records what kind of entry sits at the path, to compare after the load and after the
        // failed save.
        const QString before = HostileFiles::kindAt(path);
        {
            const HostileFiles::MemoryCeiling ceiling(qint64(512) << 20);
            UserDefaults::resetStandardForTesting();
        }
        auto& defaults = UserDefaults::standardUserDefaults();
        QVERIFY(!defaults.objectForKey(QStringLiteral("guideView")).isValid());
        QCOMPARE(HostileFiles::kindAt(path), before);
        // Unlike an unreadable file, a non-regular one is not moved aside.
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
        // A write through a link into a device, as root, would replace the device: not tried.
        if (kind == QLatin1String("device link"))
            return;
        defaults.setBool(true, QStringLiteral("guideView"));
        // The save fails, and the entry stays as it was.
        QVERIFY(!defaults.synchronize());
        QCOMPARE(HostileFiles::kindAt(path), before);
        defaults.removeObjectForKey(QStringLiteral("guideView"));
    }

    // Texts come back unit for unit, keys and values, in both file forms.
    void textsAreStoredExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("zh-Hans");
        QTest::newRow("$null") << QStringLiteral("$null");
        QTest::newRow("empty") << QString();
        QTest::newRow("U+0000 inside") << QStringLiteral("a\0b");
        QTest::newRow("leading U+FEFF") << QStringLiteral("\uFEFFtext");
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + QStringLiteral("x");
        QTest::newRow("lone low surrogate") << QStringLiteral("x") + QString(QChar(0xDE00));
        QTest::newRow("emoji and CJK") << QStringLiteral("好👍🏽");
    }
    void textsAreStoredExactly()
    {
        QFETCH(QString, text);
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(text, QStringLiteral("text"));
        defaults.setObject(QVariantList{text}, QStringLiteral("list"));
        // A key holding U+0000 is never written, so the map check is skipped for that row.
        if (!text.contains(QChar(0)))
            defaults.setObject(QVariantMap{{text, 1}}, QStringLiteral("map"));
        QVERIFY(defaults.synchronize());
        UserDefaults::resetStandardForTesting();
        QCOMPARE(defaults.objectForKey(QStringLiteral("text")).toString(), text);
        QCOMPARE(defaults.arrayForKey(QStringLiteral("list")).value(0).toString(), text);
        if (!text.contains(QChar(0)))
            QCOMPARE(defaults.dictionaryForKey(QStringLiteral("map")).firstKey(), text);
    }

    // Such a key would make the next launch refuse the whole file.
    void keyHoldingNulIsNeverWritten()
    {
        auto& defaults = UserDefaults::standardUserDefaults();
        // Only "ab" stays in the map, and the top-level "a\0b" flag is dropped too. The rest of
        // the save goes through, and the file reads back without being set aside.
        defaults.setObject(QVariantMap{{QStringLiteral("a\0b"), 1}, {QStringLiteral("ab"), 2}}, QStringLiteral("map"));
        defaults.setBool(true, QStringLiteral("a\0b"));
        defaults.setBool(true, QStringLiteral("guideView"));
        QVERIFY(defaults.synchronize());
        UserDefaults::resetStandardForTesting();
        QVERIFY(defaults.boolForKey(QStringLiteral("guideView")));
        QCOMPARE(defaults.dictionaryForKey(QStringLiteral("map")), (QVariantMap{{QStringLiteral("ab"), qint64(2)}}));
        QVERIFY(!QFile::exists(defaults.filePath() + QStringLiteral(".damaged")));
    }

    void realsAndDataSurviveARestart()
    {
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(0.25, QStringLiteral("real"));
        // Two bytes, one of them zero, given with an explicit length so the literal is not cut at
        // the NUL.
        defaults.setObject(QByteArray("\x00\xff", 2), QStringLiteral("data"));
        QVERIFY(defaults.synchronize());
        UserDefaults::resetStandardForTesting();
        QCOMPARE(defaults.objectForKey(QStringLiteral("real")), QVariant(0.25));
        QCOMPARE(defaults.objectForKey(QStringLiteral("data")), QVariant(QByteArray("\x00\xff", 2)));
    }

    void typedReadsConvertLikeThePlatform_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<qint64>("asInteger");
        QTest::newRow("absent") << QVariant() << QString() << false << qint64(0);
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << "1" << true << qint64(1);
        // Truth and integer values read from text follow its leading part: "12abc" gives 12 and
        // true, while "YES" is true but 0.
        QTest::newRow("text YES") << QVariant(QStringLiteral("YES")) << "YES" << true << qint64(0);
        QTest::newRow("text 12abc") << QVariant(QStringLiteral("12abc")) << "12abc" << true << qint64(12);
        QTest::newRow("text no") << QVariant(QStringLiteral("no")) << "no" << false << qint64(0);
        QTest::newRow("number 3") << QVariant(qint64(3)) << "3" << true << qint64(3);
        // A flag has no string form but reads as the integer 1.
        QTest::newRow("flag true") << QVariant(true) << QString() << true << qint64(1);
        QTest::newRow("array") << QVariant(QVariantList{1}) << QString() << false << qint64(0);
        // Reals truncate toward zero: 2.9 gives 2 and -2.9 gives -2.
        QTest::newRow("real 2.9") << QVariant(2.9) << "2.9" << true << qint64(2);
        QTest::newRow("real -2.9") << QVariant(-2.9) << "-2.9" << true << qint64(-2);
        // Reals with no integer saturate (NaN is 0) instead of converting with undefined behaviour.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();
        QTest::newRow("real NaN") << QVariant(nan) << "nan" << true << qint64(0);
        QTest::newRow("real 1e300") << QVariant(1e300) << "1e+300" << true << kMax;
        QTest::newRow("real -1e300") << QVariant(-1e300) << "-1e+300" << true << kMin;
        QTest::newRow("real infinity") << QVariant(inf) << "inf" << true << kMax;
        // 2^63 is one past qint64's maximum, so it saturates to kMax; -2^63 is exactly kMin.
        QTest::newRow("real 2^63") << QVariant(9223372036854775808.0) << "9.22337e+18" << true << kMax;
        QTest::newRow("real -2^63") << QVariant(-9223372036854775808.0) << "-9.22337e+18" << true << kMin;
    }
    void typedReadsConvertLikeThePlatform()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, asString);
        QFETCH(bool, asBool);
        QFETCH(qint64, asInteger);
        auto& defaults = UserDefaults::standardUserDefaults();
        // There is no synchronize here: the getters convert the value held in memory.
        defaults.setObject(stored, QStringLiteral("key"));
        QCOMPARE(defaults.stringForKey(QStringLiteral("key")), asString);
        QCOMPARE(defaults.boolForKey(QStringLiteral("key")), asBool);
        QCOMPARE(defaults.integerForKey(QStringLiteral("key")), asInteger);
    }
};

int main(int argc, char** argv)
{
    // A plain QCoreApplication is enough, since nothing here needs widgets.
    QCoreApplication app(argc, argv);
    UserDefaultsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_userdefaults.moc"
