/*
 * Checks kit::Locale::preferredLanguages against the language environment variables. Each row sets
 * TALQO_LANGUAGES, LANGUAGE, LC_ALL and LANG, an empty value meaning unset, and expects a list of
 * hyphenated tags. The rows show encoding and modifier dropped, a script added for zh_CN, zh_SG
 * and zh_TW but not zh_HK, LC_ALL winning over LANG, and a LANGUAGE colon list kept in order. They
 * also show the C locale and an empty environment both giving no languages, and a comma list in
 * TALQO_LANGUAGES, trimmed of spaces, winning over everything.
 */
#include "kit/core/Locale.h"

#include <QtTest>

class LocaleTest final : public QObject {
    Q_OBJECT
private slots:
    void preferredLanguages_data()
    {
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("zh_CN") << "" << "" << "" << "zh_CN.UTF-8" << QStringList{"zh-Hans-CN"};
        QTest::newRow("zh_SG") << "" << "" << "" << "zh_SG.UTF-8" << QStringList{"zh-Hans-SG"};
        QTest::newRow("zh_TW") << "" << "" << "" << "zh_TW.UTF-8" << QStringList{"zh-Hant-TW"};
        QTest::newRow("zh_HK") << "" << "" << "" << "zh_HK.UTF-8" << QStringList{"zh-HK"};
        QTest::newRow("en_US with modifier") << "" << "" << "" << "en_US.UTF-8@euro" << QStringList{"en-US"};
        QTest::newRow("LC_ALL wins over LANG") << "" << "" << "de_DE.UTF-8" << "zh_CN.UTF-8" << QStringList{"de-DE"};
        QTest::newRow("LANGUAGE list first")
            << "" << "zh_TW:zh_CN:en" << "" << "zh_CN.UTF-8" << QStringList{"zh-Hant-TW", "zh-Hans-CN", "en"};
        QTest::newRow("C locale") << "" << "" << "" << "C.UTF-8" << QStringList{};
        QTest::newRow("nothing set") << "" << "" << "" << "" << QStringList{};
        QTest::newRow("override") << " zh-Hant-TW , en-US" << "" << "" << "zh_CN.UTF-8"
                                  << QStringList{"zh-Hant-TW", "en-US"};
    }
    void preferredLanguages()
    {
        QFETCH(QString, override);
        QFETCH(QString, language);
        QFETCH(QString, lcAll);
        QFETCH(QString, lang);
        QFETCH(QStringList, expected);
        // Every variable is set or removed on each row, so nothing from an earlier row or from the
        // test's own environment leaks in.
        const auto set = [](const char* name, const QString& value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value.toUtf8());
        };
        set("TALQO_LANGUAGES", override);
        set("LANGUAGE", language);
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", {});
        set("LANG", lang);
        QCOMPARE(kit::Locale::preferredLanguages(), expected);
    }
};

QTEST_GUILESS_MAIN(LocaleTest)
#include "tst_locale.moc"
