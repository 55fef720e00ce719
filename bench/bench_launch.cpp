// Launch to first painted frame and peak memory, whole process, against a bare Qt window with one
// label (bare_label, which links Qt Widgets alone), each started afresh: talqo's first launch (a
// new data root: the guide) and a later launch (the guide seen: the tab bar on the AI chat). The
// bare window asking Qt for shared OpenGL contexts at start-up is a reference row: what a graphics
// context costs a launch. One iteration runs all four, each first in turn, so that a change of
// load on the machine touches them alike, and the medians are compared. On a display (the one
// DISPLAY names, else an Xvfb started here), where a graphics context loads the GL driver, and
// offscreen. Targets: both launch ratios <= 1.5 on both; on the display, peak memory <= bare + 25 MB.
// Then where the time goes: each program marks its phases (TALQO_LAUNCH_PHASES, see
// kit::LaunchProbe), and the median of each phase is printed with its share of the launch.
// talqo runs in the interface language the environment selects (TALQO_LANGUAGES, LANGUAGE, LANG),
// and the bare window's label shows a word of that language: a Chinese one opens a CJK face too.
#include "Median.h"
#include "Targets.h"
#include "support/VirtualDisplay.h"

#include "kit/core/Locale.h"
#include "kit/core/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kLaunchRatioTarget = 1.5;
constexpr double kMemoryOverBareTargetMb = 25;
constexpr int kLaunchTimeoutMs = 30000;
constexpr int kRuns = 21;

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
    bool talqo = false;                       // held to the targets; the others are references
    std::vector<double> totals;               // milliseconds
    std::vector<double> peaks;                // peak resident memory, MB
    std::vector<std::vector<double>> phases;  // per run, per phase, milliseconds
};

// Where the programs show their window: a display or offscreen.
struct Platform {
    QString name;
    QString qpa;
    std::vector<Program> programs;
};

QString laterHome;
std::vector<Platform> platforms;

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

std::vector<char*> pointers(std::vector<QByteArray>& strings)
{
    std::vector<char*> list;
    for (QByteArray& s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// Runs a program to its end with its standard error in the file `errors`; its peak resident
// memory (MB) comes from wait4, which QProcess does not give. Negative when it failed.
double runToEnd(const QString& path, const QStringList& arguments, const QProcessEnvironment& env,
                const QString& errors)
{
    std::vector<QByteArray> args{path.toLocal8Bit()};
    for (const QString& argument : arguments)
        args.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> vars;
    for (const QString& entry : env.toStringList())
        vars.push_back(entry.toLocal8Bit());
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(vars);
    const QByteArray errorPath = errors.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    // A program that never reaches its frame is ended rather than waited on for ever.
    const int handle = int(syscall(SYS_pidfd_open, pid, 0));
    if (handle >= 0) {
        pollfd ended{handle, POLLIN, 0};
        if (poll(&ended, 1, kLaunchTimeoutMs) <= 0)
            kill(pid, SIGKILL);
        close(handle);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(usage.ru_maxrss) / 1024;
}

// One launch; false when the program did not reach its first frame.
bool launch(const Platform& platform, Program& program, bool record)
{
    QTemporaryDir fresh;
    QTemporaryDir scratch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform.qpa);
    // Offscreen as on a machine without a display: with one, Qt's offscreen platform makes its
    // graphics contexts on it.
    if (platform.qpa == QLatin1String("offscreen"))
        env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("TALQO_HOME"), program.freshHome ? fresh.path() : laterHome);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.info=false"));
    env.insert(QStringLiteral("TALQO_LAUNCH_PHASES"), QStringLiteral("1"));
    const QString errors = scratch.filePath(QStringLiteral("stderr"));
    const auto start = std::chrono::steady_clock::now();
    const double peak = runToEnd(program.path, program.arguments, env, errors);
    if (peak < 0)
        return false;
    const auto end = std::chrono::steady_clock::now();
    if (!record)
        return true;
    std::map<QString, double> at{{QStringLiteral("exit"), milliseconds(end - start)}};
    const auto startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    QFile errorFile(errors);
    const QByteArray errorText = errorFile.open(QIODevice::ReadOnly) ? errorFile.readAll() : QByteArray();
    for (const QByteArray& line : errorText.split('\n')) {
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
    program.peaks.push_back(peak);
    program.phases.push_back(phases);
    return true;
}

void BM_Launches(benchmark::State& state, Platform* platform)
{
    std::vector<Program>& programs = platform->programs;
    for (Program& program : programs) {
        program.totals.clear();
        program.peaks.clear();
        program.phases.clear();
        // Files in the page cache, as they are on every launch but a machine's first.
        if (!launch(*platform, program, false)) {
            state.SkipWithError(qPrintable(program.name + QStringLiteral(" did not reach its first frame")));
            return;
        }
    }
    size_t turn = 0;
    for (auto _ : state) {
        // Each program goes first in turn, so that none always follows the same one.
        for (size_t i = 0; i < programs.size(); ++i) {
            Program& program = programs[(turn + i) % programs.size()];
            if (!launch(*platform, program, true)) {
                state.SkipWithError(qPrintable(program.name + QStringLiteral(" did not reach its first frame")));
                return;
            }
        }
        ++turn;
        state.SetIterationTime(programs.back().totals.back() / 1000);
    }
}

// One platform's medians and targets, then where the time goes.
void printSummary(const Platform& platform, Targets& targets)
{
    QTextStream out(stdout);
    const std::vector<Program>& programs = platform.programs;
    const Program& bare = programs.front();
    const double bareTotal = median(bare.totals);
    const double barePeak = median(bare.peaks);
    out << QStringLiteral("\n%1: median launch to first frame and peak memory, whole process (%2 runs each):\n")
               .arg(platform.name)
               .arg(bare.totals.size());
    for (const Program& program : programs)
        out << QStringLiteral("  %1 %2 ms  ratio %3   peak %4 MB  (bare %5%6 MB)\n")
                   .arg(program.name, -32)
                   .arg(median(program.totals), 6, 'f', 1)
                   .arg(bareTotal > 0 ? median(program.totals) / bareTotal : 0, 4, 'f', 2)
                   .arg(median(program.peaks), 5, 'f', 1)
                   .arg(median(program.peaks) >= barePeak ? "+ " : "- ")
                   .arg(std::abs(median(program.peaks) - barePeak), 0, 'f', 1);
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
    out << '\n';
    out.flush();
    const bool display = platform.qpa != QLatin1String("offscreen");
    for (const Program& program : programs) {
        if (!program.talqo)
            continue;
        const std::string what = (platform.name + QStringLiteral(", ") + program.name).toStdString();
        if (program.totals.empty() || bareTotal <= 0) {
            targets.unmeasured(what);
            continue;
        }
        targets.atMost(what + ": launch ratio", median(program.totals) / bareTotal, kLaunchRatioTarget);
        if (display)
            targets.atMost(what + ": peak memory over bare", median(program.peaks) - barePeak,
                           kMemoryOverBareTargetMb, " MB");
    }
}

void printLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    const double load = file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
    QTextStream(stdout) << QStringLiteral("\nload average while measuring: %1 on %2 cores (ratios are fair only on a "
                                          "quiet machine)\n")
                               .arg(load, 0, 'f', 1)
                               .arg(QThread::idealThreadCount());
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything reads DISPLAY.
    const VirtualDisplay display;
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString talqo = QDir(folder).filePath(QStringLiteral("../src/talqo"));
    const QString bareLabel = QDir(folder).filePath(QStringLiteral("bare_label"));
    const QStringList firstFrame{QStringLiteral("--first-frame")};
    const bool chinese = kit::Locale::preferredLanguages().value(0).startsWith(QLatin1String("zh"));
    const QString word = chinese ? QStringLiteral("对话") : QStringLiteral("Talqo");
    std::vector<Program> programs(4);
    programs[0] = {QStringLiteral("bare label (%1)").arg(word), QStringLiteral("bare label"), bareLabel, {word}};
    programs[1] = {QStringLiteral("bare label, shared GL contexts"), QStringLiteral("bare, shared GL"), bareLabel,
                   {QStringLiteral("--share-opengl-contexts"), word}};
    programs[2] = {QStringLiteral("talqo, first launch (guide)"), QStringLiteral("first launch"), talqo, firstFrame,
                   true, true};
    programs[3] = {QStringLiteral("talqo, later launch (chat)"), QStringLiteral("later launch"), talqo, firstFrame,
                   false, true};
    Targets targets;
    if (display.name().isEmpty())
        targets.unmeasured("launch on a display (DISPLAY unset and Xvfb did not start)");
    else
        platforms.push_back({QStringLiteral("display %1").arg(display.name()), QStringLiteral("xcb"), programs});
    platforms.push_back({QStringLiteral("offscreen"), QStringLiteral("offscreen"), programs});

    QTemporaryDir dir;
    laterHome = dir.path();
    // A later launch: the guide has been seen, so talqo opens on the tab bar.
    qputenv("TALQO_HOME", laterHome.toLocal8Bit());
    kit::UserDefaults::resetStandardForTesting();
    kit::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("guideView"));
    kit::UserDefaults::standardUserDefaults().synchronize();

    for (Platform& platform : platforms)
        benchmark::RegisterBenchmark(("BM_Launches/" + platform.qpa).toStdString().c_str(), BM_Launches, &platform)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kRuns);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Platform& platform : platforms)
        printSummary(platform, targets);
    printLoad();
    return targets.exitCode();
}
