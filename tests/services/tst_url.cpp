/*
 * Checks where QVUrl takes its settings from and how it builds addresses. Each case writes a
 * config.ini into a TempHome or sets environment variables, then compares the strings QVUrl
 * returns. init clears the environment before every case, so a value can only come from what that
 * case put in place.
 */
#include "services/QVUrl.h"

#include "support/HostileFiles.h"
#include "support/TempHome.h"

#include <QFile>
#include <QUrlQuery>
#include <QtTest>

class UrlTest final : public QObject {
    Q_OBJECT
private slots:
    // Runs before each case. Without it, a variable set by an earlier case (tokenUrl uses qputenv)
    // would hide the config file in the next one.
    void init()
    {
        for (const char* name : {"TALQO_AI_URL", "TALQO_AI_CLIENT_ID", "TALQO_AI_CLIENT_SECRET", "TALQO_USER_URL"})
            qunsetenv(name);
    }

    void environmentOverConfigFile()
    {
        TempHome home;
        QFile config(home.path() + "/config.ini");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("TALQO_AI_URL=https://ai.example.com/\nTALQO_AI_CLIENT_ID=from-file\nTALQO_USER_URL=http://users.example.com\n");
        config.close();
        QCOMPARE(QVUrl::aiClientId(), QStringLiteral("from-file"));
        QCOMPARE(QVUrl::insertUserUrl(), QStringLiteral("http://users.example.com/api/insertUser"));
        // The variable is set after a first read and still wins, so the value is expected to be
        // looked up again on each call.
        qputenv("TALQO_AI_CLIENT_ID", "from-env");
        QCOMPARE(QVUrl::aiClientId(), QStringLiteral("from-env"));
        // The secret is in neither source, so the result is an empty QString.
        QCOMPARE(QVUrl::aiClientSecret(), QString());
    }

    // The file's NAME=value lines are split at the first "=" and read literally, as the
    // environment would give the same value.
    void configFileValuesAreLiteral_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("comma") << QByteArray("TALQO_AI_CLIENT_SECRET=abc,def") << "abc,def";
        QTest::newRow("semicolon") << QByteArray("TALQO_AI_CLIENT_SECRET=abc;def") << "abc;def";
        QTest::newRow("backslashes") << QByteArray("TALQO_AI_CLIENT_SECRET=a\\b\\n") << "a\\b\\n";
        QTest::newRow("equals and quotes") << QByteArray("TALQO_AI_CLIENT_SECRET=\"x=y\"") << "\"x=y\"";
        QTest::newRow("hash") << QByteArray("TALQO_AI_CLIENT_SECRET=#1 secret") << "#1 secret";
        // Only the carriage return of a Windows line end is dropped.
        QTest::newRow("windows line end") << QByteArray("TALQO_AI_CLIENT_SECRET=s3\r") << "s3";
        // A longer name and a key inside an ini section are not the exact name, so the secret
        // stays empty.
        QTest::newRow("other names only") << QByteArray("TALQO_AI_CLIENT_SECRETS=no\n[General]\nsecret=no") << "";
    }
    void configFileValuesAreLiteral()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        TempHome home;
        QFile config(home.path() + "/config.ini");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("TALQO_AI_CLIENT_ID=id\n" + line + "\n");
        config.close();
        QCOMPARE(QVUrl::aiClientSecret(), expected);
        // Non-empty rows are also put in the environment, which must give back the same string.
        if (!expected.isEmpty()) {
            qputenv("TALQO_AI_CLIENT_SECRET", expected.toUtf8());
            QCOMPARE(QVUrl::aiClientSecret(), expected);
        }
    }

    // A pipe or a device at config.ini is not waited on or read: the settings are unset.
    void configThatIsNoFileIsNotRead_data() { HostileFiles::addNonRegularRows(); }
    void configThatIsNoFileIsNotRead()
    {
        QFETCH(QString, kind);
        TempHome home;
        const QString path = home.path() + "/config.ini";
        QVERIFY(HostileFiles::placeNonRegular(path, kind));
        // The ceiling is 512 << 20 = 536,870,912 bytes (512 MiB) and lasts until the end of the
        // case.
        const HostileFiles::MemoryCeiling ceiling(qint64(512) << 20);
        QCOMPARE(QVUrl::aiClientSecret(), QString());
        // Reading must leave the path as it was placed: a pipe stays a pipe, a folder stays a
        // folder, and any other kind is expected to be a link.
        QCOMPARE(HostileFiles::kindAt(path), kind == QLatin1String("pipe") ? "pipe" : kind == QLatin1String("folder") ? "folder" : "link");
    }

    void tokenUrl_data()
    {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("secret");
        QTest::newRow("plain") << "abc" << "xyz";
        // The second row puts "&", "=", "#", "+" and "%" into both values; copied in unescaped,
        // these would split or end the query.
        QTest::newRow("query characters stay values") << "a&grant_type=x" << "s=1#frag +%";
    }
    void tokenUrl()
    {
        QFETCH(QString, clientId);
        QFETCH(QString, secret);
        TempHome home;
        qputenv("TALQO_AI_URL", "https://ai.example.com/");
        qputenv("TALQO_AI_CLIENT_ID", clientId.toUtf8());
        qputenv("TALQO_AI_CLIENT_SECRET", secret.toUtf8());
        // StrictMode rejects characters that must be percent-encoded, so a valid URL shows the
        // values were escaped.
        const QUrl url(QVUrl::tokenUrl(), QUrl::StrictMode);
        QVERIFY(url.isValid());
        QCOMPARE(url.path(), QStringLiteral("/oauth/2.0/token"));
        const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        const QList<QPair<QString, QString>> expected{
            {"grant_type", "client_credentials"}, {"client_id", clientId}, {"client_secret", secret}};
        // The decoded items must be exactly these three, in order; an unescaped "&grant_type=x" in
        // the id would have added a fourth.
        QCOMPARE(items, expected);
        const QUrl chat(QVUrl::chatUrl("t&k=v"), QUrl::StrictMode);
        QCOMPARE(QUrlQuery(chat).queryItemValue("access_token", QUrl::FullyDecoded), QStringLiteral("t&k=v"));
    }

    void unsetHostIsNotAUrl()
    {
        TempHome home;
        // With no variable and no config file there is no host, so the result has no scheme and
        // parses as relative.
        const QUrl url(QVUrl::insertUserUrl(), QUrl::StrictMode);
        QVERIFY(url.isRelative());
    }
};

QTEST_GUILESS_MAIN(UrlTest)
#include "tst_url.moc"
