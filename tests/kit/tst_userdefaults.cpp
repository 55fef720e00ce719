#include "kit/core/UserDefaults.h"
#include "support/TempHome.h"

#include <QFile>
#include <QtTest>

using kit::UserDefaults;

class UserDefaultsTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;

private slots:
    void init()
    {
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
        defaults.setObject(QStringLiteral("gone"), QStringLiteral("removed"));
        defaults.removeObjectForKey(QStringLiteral("removed"));
        QVERIFY(defaults.synchronize());

        QFile file(defaults.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("bplist00"));

        UserDefaults::resetStandardForTesting();
        QCOMPARE(defaults.stringForKey(QStringLiteral("configurationLanguage")), QStringLiteral("zh-Hans"));
        QCOMPARE(defaults.boolForKey(QStringLiteral("guideView")), true);
        QCOMPARE(defaults.integerForKey(QStringLiteral("count")), -42);
        QCOMPARE(defaults.arrayForKey(QStringLiteral("categoryList")),
                 (QVariantList{QStringLiteral("a"), qint64(2), false}));
        QCOMPARE(defaults.dictionaryForKey(QStringLiteral("map")).value(QStringLiteral("k")).toString(),
                 QStringLiteral("v"));
        QVERIFY(!defaults.objectForKey(QStringLiteral("removed")).isValid());
        QVERIFY(defaults.stringForKey(QStringLiteral("missing")).isNull());
    }

    void changesAreWrittenSoonWithoutSynchronize()
    {
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(QStringLiteral("1"), QStringLiteral("pinglun"));
        QTRY_VERIFY(QFile::exists(defaults.filePath()));
        UserDefaults::resetStandardForTesting();
        QCOMPARE(defaults.stringForKey(QStringLiteral("pinglun")), QStringLiteral("1"));
    }

    // Every launch sets the same few values; only a real change (value or kind) costs a write.
    void settingTheStoredValueWritesNothing()
    {
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(QStringLiteral("3"), QStringLiteral("pinglun"));
        defaults.setBool(true, QStringLiteral("guideView"));
        QVERIFY(defaults.synchronize());
        QVERIFY(QFile::remove(defaults.filePath()));

        defaults.setObject(QStringLiteral("3"), QStringLiteral("pinglun"));
        defaults.setBool(true, QStringLiteral("guideView"));
        QVERIFY(defaults.synchronize());
        QVERIFY(!QFile::exists(defaults.filePath()));

        defaults.setInteger(1, QStringLiteral("guideView"));
        QVERIFY(defaults.synchronize());
        UserDefaults::resetStandardForTesting();
        QCOMPARE(defaults.objectForKey(QStringLiteral("guideView")).typeId(), int(QMetaType::LongLong));
        QCOMPARE(defaults.stringForKey(QStringLiteral("pinglun")), QStringLiteral("3"));
    }

    void damagedFileReadsEmptyAndStaysUntilTheNextWrite()
    {
        const QString path = UserDefaults::standardUserDefaults().filePath();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("bplist00\x01\x02garbage");
        }
        UserDefaults::resetStandardForTesting();
        auto& defaults = UserDefaults::standardUserDefaults();
        QVERIFY(!defaults.objectForKey(QStringLiteral("guideView")).isValid());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("bplist00\x01\x02garbage"));
        file.close();

        defaults.setBool(true, QStringLiteral("guideView"));
        QVERIFY(defaults.synchronize());
        UserDefaults::resetStandardForTesting();
        QVERIFY(defaults.boolForKey(QStringLiteral("guideView")));
    }

    void typedReadsConvertLikeThePlatform_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<qint64>("asInteger");
        QTest::newRow("absent") << QVariant() << QString() << false << qint64(0);
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << "1" << true << qint64(1);
        QTest::newRow("text YES") << QVariant(QStringLiteral("YES")) << "YES" << true << qint64(0);
        QTest::newRow("text 12abc") << QVariant(QStringLiteral("12abc")) << "12abc" << true << qint64(12);
        QTest::newRow("text no") << QVariant(QStringLiteral("no")) << "no" << false << qint64(0);
        QTest::newRow("number 3") << QVariant(qint64(3)) << "3" << true << qint64(3);
        QTest::newRow("flag true") << QVariant(true) << QString() << true << qint64(1);
        QTest::newRow("array") << QVariant(QVariantList{1}) << QString() << false << qint64(0);
    }
    void typedReadsConvertLikeThePlatform()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, asString);
        QFETCH(bool, asBool);
        QFETCH(qint64, asInteger);
        auto& defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(stored, QStringLiteral("key"));
        QCOMPARE(defaults.stringForKey(QStringLiteral("key")), asString);
        QCOMPARE(defaults.boolForKey(QStringLiteral("key")), asBool);
        QCOMPARE(defaults.integerForKey(QStringLiteral("key")), asInteger);
    }
};

QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
