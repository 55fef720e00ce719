/*
 * Checks that localizedString looks a key up in the Localizable.strings table of the language
 * stored under configurationLanguage, inside the resources folder named by TALQO_RESOURCES. The
 * tables are written once into a temporary folder before any test. Each test then gets its own
 * temporary home and reset standard defaults, so a language set by one row never reaches the next.
 */
#include "kit/core/StringsFile.h"
#include "kit/core/UserDefaults.h"
#include "services/QVLocalization.h"
#include "support/TempHome.h"

#include <QDir>
#include <QtTest>

class LocalizationTest final : public QObject {
    Q_OBJECT
    QTemporaryDir resources;
    std::unique_ptr<TempHome> home;

    void writeTable(const QString& folder, const QByteArray& content)
    {
        // mkpath makes the language folder first. A failed open fails the test and leaves this
        // helper early.
        QDir().mkpath(resources.path() + QLatin1Char('/') + folder);
        QFile file(resources.path() + QLatin1Char('/') + folder + QStringLiteral("/Localizable.strings"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private slots:
    void initTestCase()
    {
        // Before anything asks for the main bundle.
        qputenv("TALQO_RESOURCES", resources.path().toUtf8());
        writeTable(QStringLiteral("zh-Hans.lproj"), "\"chatNetLost\" = \"网络不可用\";");
        writeTable(QStringLiteral("en.lproj"), "\"chatNetLost\" = \"Network unavailable\";");
    }
    void init()
    {
        home = std::make_unique<TempHome>();
        kit::UserDefaults::resetStandardForTesting();
    }
    void cleanup()
    {
        kit::UserDefaults::resetStandardForTesting();
        home.reset();
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("simplified") << "zh-Hans" << "chatNetLost" << QStringLiteral("网络不可用");
        QTest::newRow("english") << "en" << "chatNetLost" << "Network unavailable";
        // A key missing from an existing table comes back as the key itself. A language without a
        // folder, or no stored language at all, gives empty text.
        QTest::newRow("missing key gives the key") << "en" << "mavroSendEmptyMsg" << "mavroSendEmptyMsg";
        QTest::newRow("missing folder gives empty text") << "zh-Hant" << "chatNetLost" << "";
        QTest::newRow("no language chosen") << "" << "chatNetLost" << "";
    }
    void lookup()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // A row with an empty language leaves the default unset instead of storing an empty
        // string.
        if (!language.isEmpty())
            kit::UserDefaults::standardUserDefaults().setObject(language, QStringLiteral("configurationLanguage"));
        QCOMPARE(localizedString(key), expected);
    }
};

QTEST_GUILESS_MAIN(LocalizationTest)
#include "tst_localization.moc"
