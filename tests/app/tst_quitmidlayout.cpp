// The real executable launched over a long stored conversation and ended at once, while the stored
// rows are still being laid out on other threads: a snapshot, a timing run, a signal just after the
// launch, the translator's snapshot; and a program with an application object of its own (this
// one, as a child) that ends its run loop at its first frame. Each ends with status 0, for every
// kind of text, every time.
#include "bench/StoredAnswers.h"
#include "chat/QVMavroViewController.h"
#include "model/QVSaveReadChatTool.h"
#include "model/QVSaveReadLanguageTool.h"
#include "support/ChatRecords.h"
#include "support/TempHome.h"
#include "support/WaitBounds.h"

#include "kit/core/UserDefaults.h"
#include "kit/ui/LaunchProbe.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

namespace {

// Far more than the rows' layout can finish before any of these launches quits (seconds of it on
// the plain build): the quit always finds it under way.
constexpr qsizetype kAnswerLength = 1000000;
constexpr int kRepeats = 3;
constexpr int kProcessMs = waits::bound(60000);
// How long a signalled launch may take to go: it has nothing to save, and the layout stops.
constexpr int kQuitMs = waits::bound(15000);

constexpr auto kChildVariable = "TALQO_QUITMIDLAYOUT_CHILD";

enum class Ending { Snapshot, FirstFrame, Signal, TranslatorSnapshot, OwnApplication };

// The child: its own application object (as a benchmark makes one), the AI chat as its window's
// root, and the run loop ended at the window's first frame.
int child(int argc, char** argv)
{
    QApplication app(argc, argv);
    kit::LaunchProbe::afterFirstFrame([](QWidget*) { QCoreApplication::quit(); });
    kit::Window window;
    window.setRootViewController(new QVMavroViewController);
    window.makeKeyAndVisible();
    return QCoreApplication::exec();
}

// A data root past the guide, holding a question and an answer of `kind` in the AI chat and in the
// translator.
void prepareRoot(int kind)
{
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setBool(true, QStringLiteral("guideView"));
    defaults.synchronize();
    const QVChatModels records =
        chatrecords::make({QStringLiteral("q:Tell me"), QStringLiteral("a:") + answerOfKind(kind, kAnswerLength)});
    QVSaveReadChatTool::saveModels(records);
    QVSaveReadLanguageTool::saveModels(records);
}

} // namespace

Q_DECLARE_METATYPE(Ending)

class QuitMidLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void quitsCleanly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Ending>("ending");
        const std::pair<const char*, Ending> endings[] = {{"snapshot", Ending::Snapshot},
                                                           {"first frame", Ending::FirstFrame},
                                                           {"SIGTERM", Ending::Signal},
                                                           {"translator snapshot", Ending::TranslatorSnapshot},
                                                           {"own application object", Ending::OwnApplication}};
        for (int kind = 1; kind < kLongAnswerKinds; ++kind)
            for (const auto& [name, ending] : endings)
                QTest::addRow("%s, %s", kAnswerNames[std::size_t(kind)], name) << kind << ending;
    }
    void quitsCleanly()
    {
        QFETCH(int, kind);
        QFETCH(Ending, ending);
        const QString talqo = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/talqo");
        QVERIFY2(QFileInfo(talqo).isExecutable(), qPrintable(talqo));
        TempHome home;
        kit::UserDefaults::resetStandardForTesting();
        prepareRoot(kind);
        kit::UserDefaults::resetStandardForTesting();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALQO_HOME"), home.path());
        env.insert(QStringLiteral("TALQO_LANGUAGES"), QStringLiteral("en-US"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TALQO_LAUNCH_PHASES"), QStringLiteral("1"));
        const QString shot = home.path() + QStringLiteral("/shot.png");
        QString program = talqo;
        QStringList arguments;
        if (ending == Ending::OwnApplication) {
            program = QCoreApplication::applicationFilePath();
            env.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
        }
        if (ending == Ending::TranslatorSnapshot)
            arguments << QStringLiteral("--present") << QStringLiteral("translator");
        if (ending == Ending::Snapshot || ending == Ending::TranslatorSnapshot)
            arguments << QStringLiteral("--snapshot") << shot;
        else if (ending == Ending::FirstFrame)
            arguments << QStringLiteral("--first-frame");

        for (int run = 1; run <= kRepeats; ++run) {
            QProcess process;
            process.setProcessEnvironment(env);
            process.start(program, arguments);
            QVERIFY(process.waitForStarted(kProcessMs));
            QByteArray log;
            if (ending == Ending::Signal) {
                // The window is made and the stored rows are being laid out.
                QVERIFY2(QTest::qWaitFor(
                             [&] {
                                 log += process.readAllStandardError();
                                 return log.contains("phase launched") || process.state() == QProcess::NotRunning;
                             },
                             kProcessMs),
                         log.right(3000).constData());
                process.terminate();
                QVERIFY2(process.waitForFinished(kQuitMs), log.right(3000).constData());
                log += process.readAllStandardError();
            } else {
                QVERIFY(process.waitForFinished(kProcessMs));
                log += process.readAllStandardError();
            }
            const QByteArray said = QStringLiteral("run %1: %2 with status %3; ")
                                        .arg(run)
                                        .arg(process.exitStatus() == QProcess::NormalExit ? "exited" : "crashed")
                                        .arg(process.exitCode())
                                        .toUtf8()
                                    + log.right(3000);
            QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, said.constData());
        }
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    QuitMidLayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quitmidlayout.moc"
