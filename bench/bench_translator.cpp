// The translator on a 2,000-piece answer streamed over loopback as fast as the devserver sends it:
// the time from a piece's arrival at the client to the table showing it (p50 and p99, target
// p99 <= 16 ms), and the whole answer, first arrival to last piece shown, against the server's
// own send time (target ratio <= 1.5). Every piece re-lays out the growing answer row, so the
// per-piece cost must not grow with the answer: the p99 of the last 200 pieces is printed too.
#include "model/QVSaveReadLanguageTool.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVUserInfo.h"
#include "support/ServiceSettings.h"
#include "support/TempHome.h"
#include "tools/devserver/DevServer.h"
#include "translator/QVTranslatorViewController.h"

#include "kit/core/UserDefaults.h"
#include "kit/security/Keychain.h"
#include "kit/ui/Button.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPieces = 2000;
constexpr double kTargetP99Ms = 16;
constexpr double kTargetRatio = 1.5;
const QString kStreamPath = QStringLiteral("/chat/streaming_completion/translator");

struct Run {
    std::vector<double> latenciesMs; // per piece, in arrival order
    double endToEndSeconds = 0;      // first arrival to last piece shown
    double serverSeconds = 0;
};

devserver::Reply answerStream()
{
    devserver::Reply reply;
    QList<QByteArray> chunks;
    for (int i = 0; i < kPieces; ++i)
        chunks << devserver::DevServer::translatorEvent(QStringLiteral("词%1 ").arg(i % 10));
    chunks << devserver::DevServer::translatorEvent(QStringLiteral("[DONE]"));
    reply.events = chunks;
    return reply;
}

// Runs the main loop as the application does (no sleeps between turns) until `done` holds.
void runUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    check.start();
    if (!done())
        loop.exec();
}

Run streamOnce(devserver::DevServer& server)
{
    TempHome home;
    kit::UserDefaults::resetStandardForTesting();
    kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("en"), QStringLiteral("configurationLanguage"));
    kit::Keychain::setPassword(QStringLiteral("bench"), QVUserInfo::keychainService(), QStringLiteral("userUUID"));
    server.setReply(kStreamPath, answerStream());

    Run run;
    Clock::time_point firstArrival{};
    Clock::time_point lastShown{};
    QVTranslatorViewController::pieceShownProbe = [&](Clock::time_point arrived) {
        const Clock::time_point now = Clock::now();
        if (run.latenciesMs.empty())
            firstArrival = arrived;
        lastShown = now;
        run.latenciesMs.push_back(std::chrono::duration<double, std::milli>(now - arrived).count());
    };

    kit::Window window;
    auto* screen = new QVTranslatorViewController;
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    runUntil([&] { return screen->isAppeared(); });
    screen->chatTextV->setText(QStringLiteral("translate a long text"));
    screen->sendButtonClickWithText(screen->chatTextV->text());
    runUntil([&] { return !screen->isAnswering() && screen->rightButton->isUserInteractionEnabled(); });

    QVTranslatorViewController::pieceShownProbe = nullptr;
    run.endToEndSeconds = std::chrono::duration<double>(lastShown - firstArrival).count();
    run.serverSeconds = server.lastStreamSendSeconds();
    delete screen;
    QThreadPool::globalInstance()->waitForDone();
    return run;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

devserver::DevServer* benchServer = nullptr;

void BM_StreamedAnswer(benchmark::State& state)
{
    for (auto _ : state) {
        const Run run = streamOnce(*benchServer);
        state.counters["p99_ms"] = percentile(run.latenciesMs, 0.99);
        state.counters["ratio"] = run.serverSeconds > 0 ? run.endToEndSeconds / run.serverSeconds : 0;
    }
}
BENCHMARK(BM_StreamedAnswer)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    devserver::DevServer server;
    if (!server.start())
        return 2;
    benchServer = &server;
    pointServicesAt(server);
    networkAvailable = true;
    kit::View::setAnimationsEnabled(false);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figures against the targets, from one more run outside the framework.
    const Run run = streamOnce(server);
    const double p50 = percentile(run.latenciesMs, 0.50);
    const double p99 = percentile(run.latenciesMs, 0.99);
    const std::size_t tail = std::min<std::size_t>(200, run.latenciesMs.size());
    const double p99Head = percentile({run.latenciesMs.begin(), run.latenciesMs.begin() + tail}, 0.99);
    const double p99Tail = percentile({run.latenciesMs.end() - tail, run.latenciesMs.end()}, 0.99);
    const double ratio = run.serverSeconds > 0 ? run.endToEndSeconds / run.serverSeconds : 0;
    std::printf("pieces shown: %zu of %d\n", run.latenciesMs.size(), kPieces);
    std::printf("arrival to table: p50 %.2f ms, p99 %.2f ms (target p99 <= %.0f ms): %s\n", p50, p99, kTargetP99Ms,
                p99 <= kTargetP99Ms ? "met" : "NOT met");
    std::printf("p99 of the first 200 pieces %.2f ms, of the last 200 %.2f ms\n", p99Head, p99Tail);
    std::printf("end to end %.3f s against the server's %.3f s: ratio %.2f (target <= %.1f): %s\n",
                run.endToEndSeconds, run.serverSeconds, ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "NOT met");
    const bool met = p99 <= kTargetP99Ms && ratio <= kTargetRatio && int(run.latenciesMs.size()) == kPieces;
    return met ? 0 : 1;
}
