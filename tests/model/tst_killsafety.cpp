// A process saving a growing conversation and the defaults is killed with SIGKILL at random
// moments: every file still reads as a whole list, older or newer, and the next save leaves no
// temporary behind.
#include "kit/core/Paths.h"
#include "kit/core/UserDefaults.h"
#include "model/QVChatArchive.h"
#include "model/QVSaveReadChatTool.h"
#include "support/TempHome.h"
#include "support/WaitBounds.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <cstdio>

namespace {
constexpr auto kChildVariable = "TALQO_SAVE_LOOP";
constexpr int kKills = 40;
constexpr int kChildWaitMs = waits::bound(30000);
const auto kSavesKey = QStringLiteral("saves");
const auto kListKey = QStringLiteral("list");

QString recordText(size_t index) { return QStringLiteral("record %1 ").arg(index).repeated(20); }

// The child: carries on from what the files hold, one record and one list entry more per save,
// and says "saved" after each, until it is killed.
int saveLoop()
{
    QVChatModels models = QVSaveReadChatTool::readModels().value_or(QVChatModels());
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    QVariantList list = defaults.arrayForKey(kListKey);
    for (;;) {
        auto model = std::make_shared<QVChatModel>();
        model->type = int(models.size() % 2);
        model->content = recordText(models.size());
        models.push_back(std::move(model));
        QVSaveReadChatTool::saveModels(models);
        list.append(QString::number(list.size()));
        defaults.setObject(list, kListKey);
        defaults.setInteger(list.size(), kSavesKey);
        defaults.synchronize();
        std::puts("saved");
        std::fflush(stdout);
    }
}

// Every file but the stored ones, whatever a write names its temporaries.
QStringList temporariesIn(const QString& folder)
{
    static const QRegularExpression stored(QStringLiteral("^[^.].*\\.plist$"));
    QStringList others = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    others.removeIf([](const QString& name) { return stored.match(name).hasMatch(); });
    return others;
}
} // namespace

class KillSafetyTest final : public QObject {
    Q_OBJECT
private slots:
    void killedSavesLoseNothingAndLeaveNoTemporary()
    {
        TempHome home;
        QRandomGenerator random(20261214);
        size_t records = 0;
        qint64 saves = 0;
        int temporariesSeen = 0;
        for (int kill = 0; kill < kKills; ++kill) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted(kChildWaitMs));
            // Kill after a random number of saves: the moment falls anywhere in the next one.
            const int wanted = random.bounded(1, 6);
            int seen = 0;
            while (seen < wanted && child.waitForReadyRead(kChildWaitMs))
                seen += int(child.readAll().count("saved"));
            QCOMPARE_GE(seen, wanted);
            child.kill();
            QVERIFY(child.waitForFinished(kChildWaitMs));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            temporariesSeen += int(temporariesIn(kit::Paths::documentsDirectory()).size()
                                   + temporariesIn(kit::Paths::preferencesDirectory()).size());
            // A whole list, never shorter than one already written, each record as saved.
            const auto models = QVSaveReadChatTool::readModels();
            QVERIFY(models);
            QVERIFY(models->size() >= records);
            for (size_t i = 0; i < models->size(); ++i)
                QCOMPARE(models->at(i)->content, recordText(i));
            records = models->size();

            kit::UserDefaults::resetStandardForTesting();
            auto& defaults = kit::UserDefaults::standardUserDefaults();
            const QVariantList list = defaults.arrayForKey(kListKey);
            QVERIFY(defaults.integerForKey(kSavesKey) >= saves);
            QCOMPARE(qint64(list.size()), defaults.integerForKey(kSavesKey));
            for (int i = 0; i < list.size(); ++i)
                QCOMPARE(list.at(i).toString(), QString::number(i));
            saves = defaults.integerForKey(kSavesKey);
            QVERIFY(!QFile::exists(QVChatArchive::pathForName(QStringLiteral("chat")) + QStringLiteral(".damaged")));
        }
        qInfo() << kKills << "kills," << records << "records," << temporariesSeen << "temporaries left by kills";

        // The next save of each file clears what the kills left.
        QVSaveReadChatTool::saveModels(*QVSaveReadChatTool::readModels());
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        defaults.setInteger(saves + 1, kSavesKey);
        QVERIFY(defaults.synchronize());
        QCOMPARE(temporariesIn(kit::Paths::documentsDirectory()), QStringList());
        QCOMPARE(temporariesIn(kit::Paths::preferencesDirectory()), QStringList());
        kit::UserDefaults::resetStandardForTesting();
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return saveLoop();
    QCoreApplication app(argc, argv);
    KillSafetyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_killsafety.moc"
