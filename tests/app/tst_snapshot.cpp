// The real executable, started as a person would with a fresh data root, in snapshot mode.
#include "support/TempHome.h"
#include "support/WaitBounds.h"

#include "kit/core/UserDefaults.h"

#include <QImage>
#include <QProcess>
#include <QSet>
#include <QtTest>

// Each case starts the built executable as a child process with --snapshot and a PNG path. It then
// checks how the process ended, the picture it wrote, and what it stored in the data root or
// printed on stderr.
class SnapshotTest : public QObject {
    Q_OBJECT
private slots:
    // Each row names a preferred language, which is passed to the child through TALQO_LANGUAGES;
    // the stored interface language expected at the end of the loop is derived from it.
    void launchSnapshotIsNotBlank_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en-US");
        QTest::newRow("zh-Hant") << QStringLiteral("zh-Hant-TW");
    }
    void launchSnapshotIsNotBlank()
    {
        QFETCH(QString, language);
        // The path is relative to the test binary's directory, and the check below fails with that
        // path when nothing executable is there.
        const QString talqo = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/talqo");
        QVERIFY2(QFileInfo(talqo).isExecutable(), qPrintable(talqo));
        // One data root serves both launches, so the second launch sees what the first one stored.
        TempHome home;
        const QString png = home.path() + QStringLiteral("/shot.png");

        // Twice: the first launch shows the guide, the second (same data root) the same guide,
        // since only the tab bar marks the guide as seen.
        for (const QString& expectedCount : {QStringLiteral("1"), QStringLiteral("2")}) {
            // Removed before each launch, so a PNG left by the previous iteration cannot pass the
            // image checks.
            QFile::remove(png);
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TALQO_HOME"), home.path());
            env.insert(QStringLiteral("TALQO_LANGUAGES"), language);
            env.remove(QStringLiteral("QT_QPA_PLATFORM")); // snapshot mode goes offscreen itself
            process.setProcessEnvironment(env);
            process.start(talqo, {QStringLiteral("--snapshot"), png});
            // If the process is not finished within the bound, waitForFinished returns false and
            // the case fails instead of hanging.
            QVERIFY(process.waitForFinished(waits::bound(60000)));
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 0);

            const QImage image(png);
            QVERIFY(!image.isNull());
            QCOMPARE(image.width(), 375);
            QCOMPARE(image.height(), 812);
            // A grid sampled every 7 pixels gives 54 columns (x 0 to 371) by 116 rows (y 0 to
            // 805), 6264 pixels. The picture counts as not blank only with more than 20 distinct
            // colours among them.
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); y += 7)
                for (int x = 0; x < image.width(); x += 7)
                    colours.insert(image.pixel(x, y));
            QVERIFY2(colours.size() > 20, "the snapshot is blank");

            // Reset before reading, so the values come from what the child stored under the shared
            // data root.
            kit::UserDefaults::resetStandardForTesting();
            auto& defaults = kit::UserDefaults::standardUserDefaults();
            // The "pinglun" key holds the launch count as a string: "1" after the first launch and
            // "2" after the second.
            QCOMPARE(defaults.stringForKey(QStringLiteral("pinglun")), expectedCount);
            // Any language starting with zh-Hant is expected to be stored as "zh-Hant", and every
            // other row, here en-US, as "en".
            QCOMPARE(defaults.stringForKey(QStringLiteral("configurationLanguage")),
                     language.startsWith(QLatin1String("zh-Hant")) ? QStringLiteral("zh-Hant") : QStringLiteral("en"));
        }
    }

    // A launch prints one line for each host setting that is missing, and nothing else of its own.
    void launchNamesOnlyMissingHosts_data()
    {
        // config is written verbatim to config.ini; missing lists the host settings still to be
        // reported, in the order they are printed.
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("missing");
        const QStringList all{"TALQO_AI_URL", "TALQO_USER_URL", "TALQO_LEGACY_URL", "TALQO_STREAM_URL"};
        // With an empty config.ini all four hosts are reported. Setting the first two leaves
        // mid(2), the legacy and stream URLs.
        QTest::newRow("none set") << QByteArray() << all;
        QTest::newRow("two in config.ini") << QByteArray("TALQO_AI_URL=http://127.0.0.1:9\nTALQO_USER_URL=http://127.0.0.1:9\n")
                                           << all.mid(2);
    }
    void launchNamesOnlyMissingHosts()
    {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, missing);
        TempHome home;
        QFile file(home.path() + QStringLiteral("/config.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(config);
        file.close();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Every inherited TALQO_ variable except TALQO_RESOURCES is removed, so config.ini is the
        // only source of host settings.
        for (const QString& name : env.keys())
            if (name.startsWith(QLatin1String("TALQO_")) && name != QLatin1String("TALQO_RESOURCES"))
                env.remove(name);
        env.insert(QStringLiteral("TALQO_HOME"), home.path());
        // Each logged line becomes "category|message" to match the expected lines. Clearing
        // QT_LOGGING_RULES stops inherited rules from changing which categories print.
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category}|%{message}"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/talqo"),
                      {QStringLiteral("--snapshot"), home.path() + QStringLiteral("/shot.png")});
        QVERIFY(process.waitForFinished(waits::bound(60000)));
        QCOMPARE(process.exitCode(), 0);
        // Only lines starting with "talqo" are kept, so output from Qt or the platform is ignored.
        // The kept lines must equal the expected list exactly, in order, with no extra lines.
        QStringList ours;
        for (const QString& line : QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("talqo")))
                ours << line;
        QStringList expected;
        for (const QString& name : missing)
            expected << QStringLiteral("talqo.settings|%1 is not set (environment or config.ini): its requests will fail").arg(name);
        QCOMPARE(ours, expected);
    }

    // The snapshot path runs through an ordinary file as if it were a directory, so the PNG cannot
    // be written. The launch must still end normally, with exit code 1.
    void unwritableSnapshotFails()
    {
        const QString talqo = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/talqo");
        TempHome home;
        QFile blocker(home.path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALQO_HOME"), home.path());
        process.setProcessEnvironment(env);
        process.start(talqo, {QStringLiteral("--snapshot"), blocker.fileName() + QStringLiteral("/shot.png")});
        QVERIFY(process.waitForFinished(waits::bound(60000)));
        // On failure, the last 4000 bytes of stderr serve as the message.
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 1,
                 process.readAllStandardError().right(4000).constData());
    }
};

QTEST_MAIN(SnapshotTest)
#include "tst_snapshot.moc"
