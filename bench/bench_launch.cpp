// Launch to first painted frame, whole process: talqo (later launch, on the tab bar) against a
// bare Qt window with one label, started from this same program. Target: ratio <= 1.5.
#include "kit/ui/LaunchProbe.h"
#include "kit/core/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

QString self;
QString talqo;
QString home;
double talqoSeconds = 0;
double bareSeconds = 0;

int bareLabel(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Talqo"));
    label.resize(375, 812);
    kit::LaunchProbe::afterFirstFrame([](QWidget*) { QCoreApplication::exit(0); });
    label.show();
    return QApplication::exec();
}

double runOnce(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TALQO_HOME"), home);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.info=false"));
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

void measure(benchmark::State& state, const QString& program, const QStringList& arguments, double& total)
{
    double sum = 0;
    int runs = 0;
    for (auto _ : state) {
        const double seconds = runOnce(program, arguments);
        if (seconds < 0) {
            state.SkipWithError("the process did not reach its first frame");
            return;
        }
        state.SetIterationTime(seconds);
        sum += seconds;
        ++runs;
    }
    total = runs ? sum / runs : 0;
}

void BM_TalqoFirstFrame(benchmark::State& state)
{
    measure(state, talqo, {QStringLiteral("--first-frame")}, talqoSeconds);
}
void BM_BareLabelFirstFrame(benchmark::State& state)
{
    measure(state, self, {QStringLiteral("--bare-label")}, bareSeconds);
}

BENCHMARK(BM_BareLabelFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TalqoFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--bare-label") == 0)
            return bareLabel(argc, argv);

    QCoreApplication app(argc, argv);
    self = QCoreApplication::applicationFilePath();
    talqo = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/talqo");
    QTemporaryDir dir;
    home = dir.path();
    // A later launch: the guide has been seen, so talqo opens on the tab bar.
    qputenv("TALQO_HOME", home.toLocal8Bit());
    kit::UserDefaults::resetStandardForTesting();
    kit::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("guideView"));
    kit::UserDefaults::standardUserDefaults().synchronize();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (bareSeconds > 0 && talqoSeconds > 0)
        QTextStream(stdout) << QStringLiteral("launch ratio talqo / bare label: %1 (target <= 1.5)\n")
                                   .arg(talqoSeconds / bareSeconds, 0, 'f', 2);
    return 0;
}
