// Launch to first painted frame, whole process, against a bare Qt window with one label
// (bare_label, which links Qt Widgets alone), each started afresh: talqo's first launch (a new
// data root: the guide) and a later launch (the guide seen: the tab bar on the AI chat). One
// iteration runs all three, each first in turn, so that a change of load on the machine touches
// them alike, and the medians are compared. Target: both ratios <= 1.5.
// Then where the time goes: each program marks its phases (TALQO_LAUNCH_PHASES, see
// kit::LaunchProbe), and the median of each phase is printed with its share of the launch.
// talqo runs in the interface language the environment selects (TALQO_LANGUAGES, LANGUAGE, LANG),
// and the bare window's label shows a word of that language: a Chinese one opens a CJK face too.
#include "kit/core/Locale.h"
#include "kit/core/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace {

// Phase ends as the programs mark them, then the process's end as this program sees it.
const QStringList kMarks = {QStringLiteral("main"), QStringLiteral("application"), QStringLiteral("launched"),
                            QStringLiteral("first-frame"), QStringLiteral("exit")};
const QStringList kPhaseNames = {QStringLiteral("start to main (loading libraries)"),
                                 QStringLiteral("application object"),
                                 QStringLiteral("launch (window and first screen)"),
                                 QStringLiteral("first frame (layout and paint)"),
                                 QStringLiteral("exit")};

struct Program {
    QString name;
    QString column; // its heading in the table of phases
    QString path;
    QStringList arguments;
    bool freshHome = false;
    std::vector<double> totals;               // milliseconds
    std::vector<std::vector<double>> phases;  // per run, per phase, milliseconds
};

QString laterHome;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// One launch; false when the program did not reach its first frame.
bool launch(Program& program, bool record)
{
    QTemporaryDir fresh;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TALQO_HOME"), program.freshHome ? fresh.path() : laterHome);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.info=false"));
    env.insert(QStringLiteral("TALQO_LAUNCH_PHASES"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    const auto start = std::chrono::steady_clock::now();
    process.start(program.path, program.arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    const auto end = std::chrono::steady_clock::now();
    if (!record)
        return true;
    std::map<QString, double> at{{QStringLiteral("exit"), milliseconds(end - start)}};
    const auto startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    for (const QByteArray& line : process.readAllStandardError().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "phase")
            at[QString::fromLatin1(parts[1])] = double(parts[2].toLongLong() - startNs) / 1e6;
    }
    std::vector<double> phases;
    double previous = 0;
    for (const QString& mark : kMarks) {
        const auto found = at.find(mark);
        const double now = found == at.end() ? previous : found->second;
        phases.push_back(now - previous);
        previous = now;
    }
    program.totals.push_back(milliseconds(end - start));
    program.phases.push_back(phases);
    return true;
}

std::vector<Program> programs;

void BM_Launches(benchmark::State& state)
{
    for (Program& program : programs) {
        program.totals.clear();
        program.phases.clear();
        // Files in the page cache, as they are on every launch but a machine's first.
        if (!launch(program, false)) {
            state.SkipWithError(qPrintable(program.name + QStringLiteral(" did not reach its first frame")));
            return;
        }
    }
    size_t turn = 0;
    for (auto _ : state) {
        // Each program goes first in turn, so that none always follows the same one.
        for (size_t i = 0; i < programs.size(); ++i) {
            Program& program = programs[(turn + i) % programs.size()];
            if (!launch(program, true)) {
                state.SkipWithError(qPrintable(program.name + QStringLiteral(" did not reach its first frame")));
                return;
            }
        }
        ++turn;
        state.SetIterationTime(programs.back().totals.back() / 1000);
    }
    const double bare = median(programs[0].totals);
    state.counters["first_launch_ratio"] = median(programs[1].totals) / bare;
    state.counters["later_launch_ratio"] = median(programs[2].totals) / bare;
}

BENCHMARK(BM_Launches)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

void printSummary()
{
    QTextStream out(stdout);
    const Program& bare = programs[0];
    const double bareTotal = median(bare.totals);
    if (bareTotal <= 0)
        return;
    out << QStringLiteral("\nmedian launch to first frame, whole process (%1 runs each):\n").arg(bare.totals.size());
    for (const Program& program : programs) {
        const double total = median(program.totals);
        out << QStringLiteral("  %1 %2 ms").arg(program.name, -28).arg(total, 6, 'f', 1);
        if (&program != &bare)
            out << QStringLiteral("   ratio %1 (target <= 1.5)").arg(total / bareTotal, 0, 'f', 2);
        out << '\n';
    }
    out << QStringLiteral("\nwhere the time goes (median ms and share of each program's launch):\n");
    out << QStringLiteral("  %1").arg(QString(), -36);
    for (const Program& program : programs)
        out << QStringLiteral("%1").arg(program.column, 22);
    out << '\n';
    for (int phase = 0; phase < int(kPhaseNames.size()); ++phase) {
        out << QStringLiteral("  %1").arg(kPhaseNames[phase], -36);
        for (const Program& program : programs) {
            std::vector<double> values;
            for (const auto& run : program.phases)
                values.push_back(run[size_t(phase)]);
            const double value = median(values);
            const double total = median(program.totals);
            out << QStringLiteral("%1 ms %2 %").arg(value, 11, 'f', 1).arg(total > 0 ? 100 * value / total : 0, 5, 'f', 0);
        }
        out << '\n';
    }
    const double load = [] {
        QFile file(QStringLiteral("/proc/loadavg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
    }();
    out << QStringLiteral("\nload average while measuring: %1 on %2 cores (ratios are fair only on a quiet machine)\n")
               .arg(load, 0, 'f', 1)
               .arg(QThread::idealThreadCount());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString talqo = QDir(folder).filePath(QStringLiteral("../src/talqo"));
    const QStringList firstFrame{QStringLiteral("--first-frame")};
    const bool chinese = kit::Locale::preferredLanguages().value(0).startsWith(QLatin1String("zh"));
    const QString word = chinese ? QStringLiteral("对话") : QStringLiteral("Talqo");
    programs = {{QStringLiteral("bare label (%1)").arg(word), QStringLiteral("bare label"),
                 QDir(folder).filePath(QStringLiteral("bare_label")), {word}, false, {}, {}},
                {QStringLiteral("talqo, first launch (guide)"), QStringLiteral("first launch"), talqo, firstFrame,
                 true, {}, {}},
                {QStringLiteral("talqo, later launch (chat)"), QStringLiteral("later launch"), talqo, firstFrame,
                 false, {}, {}}};

    QTemporaryDir dir;
    laterHome = dir.path();
    // A later launch: the guide has been seen, so talqo opens on the tab bar.
    qputenv("TALQO_HOME", laterHome.toLocal8Bit());
    kit::UserDefaults::resetStandardForTesting();
    kit::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("guideView"));
    kit::UserDefaults::standardUserDefaults().synchronize();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
