// The AI chat on a stored 10,000-row conversation: the longest stall of the main thread while the
// tab opens and scrolls to the end (target <= 16 ms), next to a 10-row conversation, whose stall is
// the screen's own first paint; the resident memory of a launch that opens on the chat with 10,000
// stored rows, next to 10 rows, over a bare Qt window with one label (bare_label, a program of its
// own that links Qt Widgets alone), each read from outside while the process shows its screen, on
// a display (Xvfb started here when DISPLAY is unset) and offscreen (target: bare + 40 MB on both);
// the reveal of a 200-character answer against the devserver: first character to end (target
// within 1 % of 200 x 0.05 s = 10 s); and stored answers of about a million UTF-16 units (a short
// answer beside them) in several scripts and mixes (nested isolates and embeddings among them), and
// of one paragraph just under the size the text layer windows (emoji; words with emoji), on a
// display and offscreen, each from a fresh
// process launched on the tab bar: the longest stall of the main thread while the chat opens on it
// (target 300 ms), when its tab is clicked again after another's (target 100 ms) and while the
// wheel scrolls up through it (target 100 ms).
#include "Median.h"
#include "RatioReporter.h"
#include "StoredAnswers.h"
#include "Targets.h"
#include "support/VirtualDisplay.h"
#include "app/AppDelegate.h"
#include "chat/QVMavroViewController.h"
#include "model/QVSaveReadChatTool.h"
#include "services/QVNetworkAvailable.h"
#include "support/TempHome.h"
#include "support/Touch.h"
#include "tools/devserver/DevServer.h"

#include "kit/ui/ApplicationMain.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/security/FileKeychain.h"
#include "kit/security/Keychain.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>

namespace {

constexpr double kTargetStallMs = 16;
constexpr double kTargetOverBareMB = 40;
constexpr double kTargetRevealDeviationPercent = 1;
constexpr int kChildMs = 60000;
constexpr double kTargetOpenMs = 300;
constexpr double kTargetBackMs = 100;
constexpr double kTargetScrollMs = 100;
constexpr int kWheelSteps = 120;
constexpr int kWheelIntervalMs = 16;

// The figures the report compares with the targets.
std::map<int, double> longestStallMs;     // by stored rows
std::optional<double> revealOverExpected; // reveal time over 200 x the reveal interval

void prepareHome()
{
    kit::UserDefaults::resetStandardForTesting();
    kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("en"), QStringLiteral("configurationLanguage"));
}

QVChatModels conversation(int count)
{
    QVChatModels records;
    records.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        auto record = std::make_shared<QVChatModel>();
        record->type = i % 2;
        record->content = QString(QStringLiteral("Row %1 of a long conversation. ")).arg(i).repeated(1 + i % 4);
        records.push_back(record);
    }
    return records;
}

// Records the longest gap between turns of the main loop while it runs.
class StallMeter final {
public:
    StallMeter()
    {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            longest = std::max(longest, clock.restart());
        });
    }
    void start()
    {
        longest = 0;
        clock.start();
        ticker.start();
    }
    qint64 stop()
    {
        ticker.stop();
        return std::max(longest, clock.elapsed());
    }

private:
    QTimer ticker;
    QElapsedTimer clock;
    qint64 longest = 0;
};

// Opens the chat tab as the tab bar would, in one step of the main loop, and runs the loop until
// the stored rows are installed and a frame scrolled to the end is painted. Returns the longest
// stall of the main loop meanwhile, in milliseconds; negative when the rows never came. `then`
// runs on the shown screen before it goes.
qint64 openChat(std::size_t rows, const std::function<void(QVMavroViewController&)>& then = {})
{
    StallMeter meter;
    auto window = std::make_unique<kit::Window>();
    auto* screen = new QVMavroViewController;
    meter.start();
    QTimer::singleShot(0, [&] {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    });
    QElapsedTimer waited;
    waited.start();
    while ((screen->sendFrameModels.size() < rows || !screen->rightButton->isUserInteractionEnabled())
           && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window->grab());
    const qint64 stall = meter.stop();
    const bool installed = screen->sendFrameModels.size() == rows;
    if (installed && then)
        then(*screen);
    delete screen;
    window.reset();
    QThreadPool::globalInstance()->waitForDone();
    return installed ? stall : -1;
}

void BM_OpenStoredConversation(benchmark::State& state)
{
    TempHome home;
    prepareHome();
    // The first screen of the process pays for fonts and pictures once; that is the launch's.
    openChat(0);
    const int rows = int(state.range(0));
    QVSaveReadChatTool::saveModels(conversation(rows));
    qint64 worst = 0;
    for (auto _ : state) {
        const qint64 stall = openChat(std::size_t(rows));
        if (stall < 0)
            state.SkipWithError("stored rows were not installed");
        worst = std::max(worst, stall);
    }
    state.counters["longest_stall_ms"] = double(worst);
    longestStallMs[rows] = double(worst);
}

// ---- resident memory, each figure from a fresh process, read while it shows its screen ----

const char kResidentArgument[] = "--resident-after-rows";
constexpr int kMemoryRuns = 3;

struct Memory {
    double resident = -1; // MB
    double peak = -1;     // MB
};

// What /proc says of a running process.
Memory memoryOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    Memory memory;
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const double megabytes = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        if (line.startsWith("VmRSS:"))
            memory.resident = megabytes;
        else if (line.startsWith("VmHWM:"))
            memory.peak = megabytes;
    }
    return memory;
}

// Starts a program that prints "shown" once its screen is up and then waits for its input to
// end; reads its memory meanwhile. None when it failed.
std::optional<Memory> memoryWhileShown(const QString& program, const QStringList& arguments,
                                       const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    QByteArray said;
    while (!said.contains("shown\n") && child.waitForReadyRead(kChildMs))
        said += child.readAllStandardOutput();
    const Memory memory = said.contains("shown\n") ? memoryOf(child.processId()) : Memory{};
    child.closeWriteChannel();
    if (!child.waitForFinished(kChildMs)) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || memory.resident < 0)
        return std::nullopt;
    return memory;
}

// Runs the main loop until `done` or 30 s, then lets it settle and paints the window.
bool settle(QWidget* window, const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    benchmark::DoNotOptimize(window->grab());
    QCoreApplication::processEvents();
    return done();
}

// In the child: a launch on the tab bar whose AI chat holds `rows` stored rows; says "shown" once
// the rows are in and painted, and stays until its input ends.
int residentAfterRows(int rows)
{
    TempHome home;
    prepareHome();
    kit::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("guideView"));
    kit::UserDefaults::standardUserDefaults().synchronize();
    QVSaveReadChatTool::saveModels(conversation(rows));
    AppDelegate delegate;
    delegate.didFinishLaunchingWithOptions(std::nullopt);
    auto* tabs = qobject_cast<kit::TabBarController*>(delegate.window->rootViewController());
    auto* navigation = tabs ? qobject_cast<kit::NavigationController*>(tabs->selectedViewController()) : nullptr;
    auto* screen = navigation ? qobject_cast<QVMavroViewController*>(navigation->topViewController()) : nullptr;
    if (!screen)
        return 1;
    const bool installed = settle(delegate.window, [screen, rows] {
        return screen->sendFrameModels.size() == std::size_t(rows) && screen->rightButton->isUserInteractionEnabled();
    });
    if (!installed)
        return 1;
    std::printf("shown\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

// The medians of fresh processes on one platform: the bare window, the chat with 10 and with
// 10,000 rows, taking turns.
struct PlatformMemory {
    QString name;
    std::optional<Memory> bare, few, many;
};

PlatformMemory memoryOn(const QString& name, const QProcessEnvironment& environment)
{
    const QString self = QCoreApplication::applicationFilePath();
    const QString bareLabel = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bare_label"));
    const auto rows = [&](int count) {
        return memoryWhileShown(self, {QString::fromLatin1(kResidentArgument), QString::number(count)}, environment);
    };
    std::vector<Memory> bare, few, many;
    for (int run = 0; run < kMemoryRuns; ++run) {
        const auto a = memoryWhileShown(bareLabel, {QStringLiteral("--hold")}, environment);
        const auto b = rows(10);
        const auto c = rows(10000);
        if (!a || !b || !c)
            return {name, std::nullopt, std::nullopt, std::nullopt};
        bare.push_back(*a);
        few.push_back(*b);
        many.push_back(*c);
    }
    const auto middle = [](const std::vector<Memory>& runs) {
        std::vector<double> resident, peak;
        for (const Memory& m : runs) {
            resident.push_back(m.resident);
            peak.push_back(m.peak);
        }
        return Memory{median(resident), median(peak)};
    };
    return {name, middle(bare), middle(few), middle(many)};
}

// A child's environment on the virtual display, and offscreen.
std::pair<QProcessEnvironment, QProcessEnvironment> platformEnvironments(const VirtualDisplay& display)
{
    QProcessEnvironment onDisplay = QProcessEnvironment::systemEnvironment();
    onDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    onDisplay.insert(QStringLiteral("DISPLAY"), display.name());
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Else the offscreen platform may open the display for its OpenGL.
    offscreen.remove(QStringLiteral("DISPLAY"));
    return {onDisplay, offscreen};
}

std::vector<PlatformMemory> memoryRows;

void BM_ResidentMemory(benchmark::State& state)
{
    for (auto _ : state) {
        memoryRows.clear();
        VirtualDisplay display;
        const auto [onDisplay, offscreen] = platformEnvironments(display);
        memoryRows.push_back(display.name().isEmpty() ? PlatformMemory{QStringLiteral("display")}
                                                         : memoryOn(QStringLiteral("display"), onDisplay));
        memoryRows.push_back(memoryOn(QStringLiteral("offscreen"), offscreen));
    }
}

// ---- long stored answers: opened, come back to, scrolled, each in a fresh process ----

const char kAnswerArgument[] = "--answer-stalls";
constexpr int kAnswerRuns = 3;
constexpr qsizetype kAnswerLength = 1000000; // the answer bound is 1,048,576 UTF-16 units
constexpr int kOtherTab = 0;                 // the writing tools: a screenful of texts of their own
constexpr int kChatTab = 2;
constexpr int kTabRoundTrips = 2;

// Scrolls the chat's table up with the wheel, a notch each frame; the longest stall meanwhile in
// milliseconds, negative when the table did not move.
qint64 wheelUp(QVMavroViewController& screen)
{
    kit::TableView* table = screen.chatTabV;
    const double before = table->contentOffset().y;
    StallMeter meter;
    int steps = 0;
    QTimer wheel;
    wheel.setInterval(kWheelIntervalMs);
    QObject::connect(&wheel, &QTimer::timeout, [&] {
        QWheelEvent event(QPointF(100, 100), table->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table, &event);
        ++steps;
    });
    meter.start();
    wheel.start();
    while (steps < kWheelSteps)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    wheel.stop();
    QCoreApplication::processEvents();
    const qint64 stall = meter.stop();
    // A short answer fits the screen: nothing to scroll.
    return table->contentOffset().y < before || before <= 0 ? stall : -1;
}

// Runs `step` from the main loop and the loop until `done` and a paint of the window; the longest
// stall meanwhile in milliseconds, negative when `done` never came.
qint64 stallOf(const std::function<void()>& step, const std::function<bool()>& done, const std::function<QWidget*()>& window)
{
    StallMeter meter;
    meter.start();
    QTimer::singleShot(0, step);
    QElapsedTimer waited;
    waited.start();
    QCoreApplication::processEvents();
    while (!done() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    if (QWidget* shown = window())
        benchmark::DoNotOptimize(shown->grab());
    const qint64 stall = meter.stop();
    return done() ? stall : -1;
}

// In the child: the application launched on its tab bar, the AI chat holding a question and a
// stored answer of `kind`; another tab opened and the chat's opened again by clicks on the bar,
// then the answer scrolled with the wheel. Prints "stalls <opening> <back to the tab> <wheel>".
int answerStalls(int kind)
{
    TempHome home;
    prepareHome();
    kit::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("guideView"));
    kit::UserDefaults::standardUserDefaults().synchronize();
    openChat(0); // the first screen of the process pays for fonts and pictures once
    auto question = std::make_shared<QVChatModel>();
    question->type = 0;
    question->content = QStringLiteral("Tell me a long story");
    auto answer = std::make_shared<QVChatModel>();
    answer->type = 1;
    answer->content = answerOfKind(kind, kAnswerLength);
    QVSaveReadChatTool::saveModels({question, answer});

    AppDelegate delegate;
    const auto tabs = [&] {
        return delegate.window ? qobject_cast<kit::TabBarController*>(delegate.window->rootViewController()) : nullptr;
    };
    const auto chat = [&]() -> QVMavroViewController* {
        auto* bar = tabs();
        auto* navigation =
            bar ? qobject_cast<kit::NavigationController*>(bar->viewControllers()[std::size_t(kChatTab)]) : nullptr;
        return navigation ? qobject_cast<QVMavroViewController*>(navigation->topViewController()) : nullptr;
    };
    const auto window = [&]() -> QWidget* { return delegate.window; };
    const qint64 opening = stallOf([&] { delegate.didFinishLaunchingWithOptions(std::nullopt); },
                                   [&] {
                                       QVMavroViewController* screen = chat();
                                       return screen && screen->sendFrameModels.size() == 2
                                              && screen->rightButton->isUserInteractionEnabled();
                                   },
                                   window);
    if (opening < 0)
        return 1;
    const auto tap = [&](int index) {
        kit::TabBar* bar = tabs()->tabBar();
        const kit::Rect item = bar->itemFrame(index);
        touch::tap(bar, QPoint(int(item.midX()), int(item.midY())));
    };
    const auto shows = [&](int index) {
        return [&, index] {
            kit::ViewController* shown = tabs()->viewControllers()[std::size_t(index)];
            return tabs()->selectedIndex() == index && shown->isViewLoaded() && shown->view()->isVisible();
        };
    };
    qint64 back = 0;
    for (int trip = 0; trip < kTabRoundTrips; ++trip) {
        if (stallOf([&] { tap(kOtherTab); }, shows(kOtherTab), window) < 0)
            return 1;
        const qint64 stall = stallOf([&] { tap(kChatTab); }, shows(kChatTab), window);
        if (stall < 0)
            return 1;
        back = std::max(back, stall);
    }
    const qint64 scrolling = wheelUp(*chat());
    std::printf("stalls %lld %lld %lld\n", static_cast<long long>(opening), static_cast<long long>(back),
                static_cast<long long>(scrolling));
    return scrolling < 0 ? 1 : 0;
}

struct AnswerStalls {
    QString platform;
    int kind = 0;
    std::optional<double> opening, back, scrolling;
};
std::vector<AnswerStalls> answerRows;

// The medians of fresh processes on one platform.
AnswerStalls answerStallsOn(const QString& platform, int kind, const QProcessEnvironment& environment)
{
    std::vector<double> opening, back, scrolling;
    for (int run = 0; run < kAnswerRuns; ++run) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kAnswerArgument), QString::number(kind)});
        if (!child.waitForFinished(kChildMs)) {
            child.kill();
            child.waitForFinished();
            return {platform, kind};
        }
        const QList<QByteArray> said = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || said.size() != 4)
            return {platform, kind};
        opening.push_back(said[1].toDouble());
        back.push_back(said[2].toDouble());
        scrolling.push_back(said[3].toDouble());
    }
    return {platform, kind, median(opening), median(back), median(scrolling)};
}

void BM_LongAnswers(benchmark::State& state)
{
    for (auto _ : state) {
        answerRows.clear();
        VirtualDisplay display;
        const auto [onDisplay, offscreen] = platformEnvironments(display);
        for (int kind = 0; kind < int(kAnswerNames.size()); ++kind) {
            answerRows.push_back(display.name().isEmpty() ? AnswerStalls{QStringLiteral("display"), kind}
                                                           : answerStallsOn(QStringLiteral("display"), kind, onDisplay));
            answerRows.push_back(answerStallsOn(QStringLiteral("offscreen"), kind, offscreen));
        }
    }
}

void BM_Reveal(benchmark::State& state)
{
    TempHome home;
    prepareHome();
    devserver::DevServer server;
    if (!server.start()) {
        state.SkipWithError("devserver did not start");
        return;
    }
    qputenv("TALQO_AI_URL", server.baseUrl().toUtf8());
    qputenv("TALQO_AI_CLIENT_ID", "talqo-dev-client");
    qputenv("TALQO_AI_CLIENT_SECRET", "talqo-dev-secret");
    qputenv("TALQO_USER_URL", server.baseUrl().toUtf8());
    networkAvailable = true;
    const int characters = int(state.range(0));
    const QString answer = QString(QStringLiteral("0123456789")).repeated(characters / 10);
    server.setReply(QStringLiteral("/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/eb-instant"),
                    {200, QJsonDocument(QJsonObject{{QStringLiteral("result"), answer}}).toJson()});
    double worstRatio = 1;
    for (auto _ : state) {
        kit::Window window;
        auto* screen = new QVMavroViewController;
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        screen->sendButtonClickWithText(QStringLiteral("Count"));
        while (screen->emptyModel->content.isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QElapsedTimer reveal;
        reveal.start();
        while (screen->wordsTimer)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double seconds = double(reveal.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        const double expected = characters * QVMavroViewController::kRevealInterval;
        const double ratio = seconds / expected;
        if (std::abs(ratio - 1) > std::abs(worstRatio - 1))
            worstRatio = ratio;
        delete screen;
        QThreadPool::globalInstance()->waitForDone();
    }
    state.counters["reveal_over_expected"] = worstRatio;
    revealOverExpected = worstRatio;
}

} // namespace

BENCHMARK(BM_OpenStoredConversation)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Reveal)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongAnswers)->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {

int report()
{
    Targets targets;
    const auto stall = longestStallMs.find(10000);
    if (const auto few = longestStallMs.find(10); few != longestStallMs.end())
        std::printf("longest stall opening 10 stored rows: %.0f ms\n", few->second);
    targets.atMost("longest stall opening 10,000 stored rows",
                   stall == longestStallMs.end() ? std::nullopt : std::optional(stall->second), kTargetStallMs, " ms");
    for (const PlatformMemory& row : memoryRows) {
        const std::string what = "chat with 10,000 rows over the bare window, resident, " + row.name.toStdString();
        if (!row.bare || !row.few || !row.many) {
            targets.unmeasured(what);
            continue;
        }
        std::printf("memory on %s: bare window %.1f MB resident (peak %.1f); chat with 10 rows bare + %.1f MB "
                    "(peak + %.1f); with 10,000 rows bare + %.1f MB (peak + %.1f)\n",
                    qPrintable(row.name), row.bare->resident, row.bare->peak, row.few->resident - row.bare->resident,
                    row.few->peak - row.bare->peak, row.many->resident - row.bare->resident,
                    row.many->peak - row.bare->peak);
        targets.atMost(what, row.many->resident - row.bare->resident, kTargetOverBareMB, " MB");
    }
    targets.atMost("reveal of 200 characters, off 200 x 0.05 s by",
                   revealOverExpected ? std::optional(100 * std::abs(*revealOverExpected - 1)) : std::nullopt,
                   kTargetRevealDeviationPercent, " %");
    for (const AnswerStalls& row : answerRows) {
        const std::string on = ", " + std::string(kAnswerNames[std::size_t(row.kind)]) + ", " + row.platform.toStdString();
        targets.atMost("longest stall opening the chat" + on, row.opening, kTargetOpenMs, " ms");
        targets.atMost("longest stall coming back to the chat tab" + on, row.back, kTargetBackMs, " ms");
        targets.atMost("longest stall scrolling up with the wheel" + on, row.scrolling, kTargetScrollMs, " ms");
    }
    return targets.exitCode();
}

} // namespace

int main(int argc, char** argv)
{
    kit::Keychain::setBackend(std::make_unique<kit::FileKeychain>());
    if (argc == 3 && std::strcmp(argv[1], kResidentArgument) == 0) {
        // Launched as the program is.
        kit::prepareApplication();
        QApplication app(argc, argv);
        return residentAfterRows(std::atoi(argv[2]));
    }
    if (argc == 3 && std::strcmp(argv[1], kAnswerArgument) == 0) {
        kit::prepareApplication();
        QApplication app(argc, argv);
        return answerStalls(std::atoi(argv[2]));
    }
    return RatioReporter::runInApplication(argc, argv, [](const RatioReporter&) { return report(); });
}
