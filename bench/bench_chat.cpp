// The AI chat on a stored 10,000-row conversation: the longest stall of the main thread while the
// tab opens and scrolls to the end (target <= 16 ms), next to a 10-row conversation, whose stall is
// the screen's own first paint; the resident memory of a launch that opens on the chat with 10,000
// stored rows, next to 10 rows, over a bare Qt window with one label in a process of the same
// program (target: bare + 40 MB); and the reveal of a 200-character answer against the devserver:
// first character to end (target within 1 % of 200 x 0.05 s = 10 s).
#include "app/AppDelegate.h"
#include "chat/QVMavroViewController.h"
#include "model/QVSaveReadChatTool.h"
#include "services/QVNetworkAvailable.h"
#include "support/TempHome.h"
#include "tools/devserver/DevServer.h"

#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "kit/security/FileKeychain.h"
#include "kit/security/Keychain.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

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
// stall of the main loop meanwhile, in milliseconds; negative when the rows never came.
qint64 openChat(std::size_t rows)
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
}

// ---- resident memory, each figure from a fresh process of this program ----

const char kResidentArgument[] = "--resident-after-rows";

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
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

// In the child: a launch on the tab bar whose AI chat holds `rows` stored rows (a bare window with
// one label for -1); prints the resident megabytes once the rows are in and painted.
int residentAfterRows(int rows)
{
    TempHome home;
    prepareHome();
    if (rows < 0) {
        QLabel label(QStringLiteral("Talqo"));
        label.resize(375, 812);
        label.show();
        settle(&label, [] { return true; });
        std::printf("%.1f\n", residentMegabytes());
        return 0;
    }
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
    std::printf("%.1f\n", residentMegabytes());
    return 0;
}

// The median of three fresh processes; negative when one failed.
double residentInChild(int rows)
{
    std::vector<double> figures;
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kResidentArgument), QString::number(rows)});
        if (!child.waitForFinished(60000) || child.exitCode() != 0)
            return -1;
        figures.push_back(child.readAllStandardOutput().trimmed().toDouble());
    }
    std::sort(figures.begin(), figures.end());
    return figures[1];
}

void BM_ResidentMemory(benchmark::State& state)
{
    double bare = 0;
    double few = 0;
    double many = 0;
    for (auto _ : state) {
        bare = residentInChild(-1);
        few = residentInChild(10);
        many = residentInChild(10000);
        if (bare < 0 || few < 0 || many < 0) {
            state.SkipWithError("a measuring process failed");
            return;
        }
    }
    state.counters["bare_MB"] = bare;
    state.counters["rows10_over_bare_MB"] = few - bare;
    state.counters["rows10000_over_bare_MB"] = many - bare;
    std::printf("resident memory: bare label %.1f MB; chat with 10 rows bare + %.1f MB; with 10,000 rows bare + %.1f MB "
                "(target <= bare + 40 MB)\n",
                bare, few - bare, many - bare);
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
}

} // namespace

BENCHMARK(BM_OpenStoredConversation)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Reveal)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::Keychain::setBackend(std::make_unique<kit::FileKeychain>());
    if (argc == 3 && std::strcmp(argv[1], kResidentArgument) == 0)
        return residentAfterRows(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
