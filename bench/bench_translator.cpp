// The translator on a 2,000-piece answer streamed over loopback as fast as the devserver sends it:
// the time from a piece's arrival at the client to the table showing it (p50 and p99, target
// p99 <= 16 ms), and the whole answer, first arrival to the paint of the row showing its last
// piece, against a bare client in the same run that does the same work minus the application: it
// sends the same request to the same server on the same transport (libcurl), parses each event's
// JSON and paints a counter, and ends at the paint of the counter that shows the last piece.
// Targets: at most 3 times the bare client and at most one frame (16 ms) more. The two take turns
// going first, and the medians are compared; the time from the question to that paint is printed
// for both. The question is asked once the window is drawn. Every piece re-lays out the growing
// answer row, so the per-piece cost must not grow with the answer: the p99 of the last 200 pieces
// is printed too.
// Runs on the platform QT_QPA_PLATFORM names (offscreen when unset): xcb on a display paints as
// a person sees it.
#include "Median.h"
#include "RatioReporter.h"
#include "Targets.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVUserInfo.h"
#include "support/ServiceSettings.h"
#include "support/TempHome.h"
#include "tools/devserver/DevServer.h"
#include "translator/QVTranslatorViewController.h"

#include "kit/core/UserDefaults.h"
#include "kit/security/Keychain.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPieces = 2000;
constexpr int kRounds = 15;
constexpr int kGiveUpMs = 30000;
constexpr double kTargetP99Ms = 16;
constexpr double kTargetRatio = 3;
constexpr double kTargetFrameMs = 16;
const QString kStreamPath = QStringLiteral("/chat/streaming_completion/translator");

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

QString piece(int i) { return QStringLiteral("词%1 ").arg(i % 10); }

QString wholeAnswer()
{
    QString answer;
    for (int i = 0; i < kPieces; ++i)
        answer += piece(i);
    return answer;
}

devserver::Reply answerStream()
{
    devserver::Reply reply;
    QList<QByteArray> chunks;
    for (int i = 0; i < kPieces; ++i)
        chunks << devserver::DevServer::translatorEvent(piece(i));
    chunks << devserver::DevServer::translatorEvent(QStringLiteral("[DONE]"));
    reply.events = chunks;
    return reply;
}

// Runs the main loop as the application does (no sleeps between turns) until `done` holds or
// the time is up; says whether it held.
bool runUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(kGiveUpMs, &loop, &QEventLoop::quit);
    check.start();
    if (!done())
        loop.exec();
    return done();
}

// Watches every paint of the process for the widgets `isTarget` picks, and notes when the first
// of them that `isLast` accepts has been painted (its paint run to its end, not just begun).
class LastPaint final : public QObject {
public:
    LastPaint(std::function<bool(QObject*)> isTarget, std::function<bool(QObject*)> isLast)
        : isTarget(std::move(isTarget)), isLast(std::move(isLast))
    {
        qApp->installEventFilter(this);
    }
    ~LastPaint() override { qApp->removeEventFilter(this); }

    std::optional<Clock::time_point> at;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (at || event->type() != QEvent::Paint || !isTarget(watched))
            return false;
        ++paints;
        if (!isLast(watched))
            return false;
        watched->event(event);
        at = Clock::now();
        return true;
    }

private:
    std::function<bool(QObject*)> isTarget;
    std::function<bool(QObject*)> isLast;
};

struct Run {
    std::vector<double> latenciesMs; // per piece, arrival to the table's reload, in arrival order
    double endToEndMs = -1;          // first arrival to the paint of the last piece; -1: never
    int paints = 0;                  // of the widget that shows the pieces, up to that one
    double lastToPaintMs = 0;        // the table's reload with the last piece to that paint
    double askedToPaintMs = -1;      // the request sent to that paint: what a person waits
};

// The application: the translator screen in a window, asked once, its answer followed to the
// paint of the row that shows all of it.
Run applicationOnce(devserver::DevServer& server, const QString& answer)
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
        if (run.latenciesMs.empty())
            firstArrival = arrived;
        lastShown = Clock::now();
        run.latenciesMs.push_back(milliseconds(lastShown - arrived));
    };

    kit::Window window;
    auto* screen = new QVTranslatorViewController;
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    runUntil([&] { return screen->isAppeared(); });
    {
        // A person asks once the window is on the screen: on a display its first exposure comes
        // after it is shown, and the first pieces would otherwise wait behind its first paints.
        LastPaint drawn([&window](QObject* object) { return object == &window; }, [](QObject*) { return true; });
        runUntil([&] { return drawn.at.has_value(); });
    }
    // The answer's text in the table: a label inside the table's rows.
    const auto answerLabel = [table = QPointer<kit::TableView>(screen->chatTabV)](QObject* object) {
        auto* label = dynamic_cast<kit::Label*>(object);
        return label && table && table->isAncestorOf(label);
    };
    LastPaint painted(answerLabel, [&answer](QObject* object) {
        return static_cast<kit::Label*>(object)->text() == answer;
    });
    screen->chatTextV->setText(QStringLiteral("translate a long text"));
    const Clock::time_point asked = Clock::now();
    screen->sendButtonClickWithText(screen->chatTextV->text());
    runUntil([&] {
        return painted.at && !screen->isAnswering() && screen->rightButton->isUserInteractionEnabled();
    });

    QVTranslatorViewController::pieceShownProbe = nullptr;
    if (painted.at && !run.latenciesMs.empty()) {
        run.endToEndMs = milliseconds(*painted.at - firstArrival);
        run.lastToPaintMs = milliseconds(*painted.at - lastShown);
        run.askedToPaintMs = milliseconds(*painted.at - asked);
    }
    run.paints = painted.paints;
    delete screen;
    QThreadPool::globalInstance()->waitForDone();
    return run;
}

// The bare client: the request the application sent, sent again to the same server on libcurl
// (the application's own transport, so both see the pieces as the server sends them), its
// transfer on a thread of its own as the application's stream is; each piece of the body goes to
// the main loop as it comes, where each event's JSON is parsed and a label counts the pieces,
// painted as the main loop gets to it.
struct BareTransfer {
    QObject* receiver = nullptr;
    std::function<void(const QByteArray&)> received; // on the main thread
};

size_t bareReceived(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<BareTransfer*>(context);
    QMetaObject::invokeMethod(transfer->receiver,
                              [transfer, bytes = QByteArray(data, qsizetype(size * count))] { transfer->received(bytes); },
                              Qt::QueuedConnection);
    return size * count;
}

Run bareClientOnce(devserver::DevServer& server, const devserver::RecordedRequest& sent)
{
    server.setReply(kStreamPath, answerStream());
    QLabel counter(QStringLiteral("0"));
    counter.resize(375, 812);
    counter.show();
    const QString last = QString::number(kPieces);
    LastPaint painted([&counter](QObject* object) { return object == &counter; },
                      [&counter, &last](QObject*) { return counter.text() == last; });
    runUntil([&] { return painted.paints > 0; });
    painted.paints = 0;

    Run run;
    Clock::time_point firstArrival{};
    QByteArray pending;
    int pieces = 0;
    bool done = false;
    std::atomic<bool> ended{false};
    BareTransfer bare{&counter, [&](const QByteArray& bytes) {
                          pending += bytes;
                          qsizetype end;
                          while ((end = pending.indexOf("\n\n")) >= 0) {
                              const QByteArray event = pending.left(end);
                              pending.remove(0, end + 2);
                              if (!event.startsWith("data: "))
                                  continue;
                              if (pieces == 0)
                                  firstArrival = Clock::now();
                              const QString text = QJsonDocument::fromJson(event.mid(6)).object().value(QStringLiteral("data")).toString();
                              if (text == QStringLiteral("[DONE]"))
                                  done = true;
                              else
                                  ++pieces;
                          }
                          counter.setText(QString::number(pieces));
                      }};
    const QByteArray url = server.url(sent.path).toUtf8();
    const QByteArray method = sent.method.toLatin1();
    curl_slist* headers = nullptr;
    for (auto header = sent.headers.cbegin(); header != sent.headers.cend(); ++header)
        if (header.key() != "host" && header.key() != "content-length")
            headers = curl_slist_append(headers, (header.key() + ": " + header.value()).constData());
    headers = curl_slist_append(headers, "Expect:");
    const Clock::time_point asked = Clock::now();
    std::thread transfer([&] {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, sent.body.constData());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(sent.body.size()));
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &bareReceived);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bare);
        curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        ended.store(true);
    });
    runUntil([&] { return painted.at && done && ended.load(); });
    transfer.join();
    curl_slist_free_all(headers);
    if (painted.at) {
        run.endToEndMs = milliseconds(*painted.at - firstArrival);
        run.askedToPaintMs = milliseconds(*painted.at - asked);
    }
    run.paints = painted.paints;
    return run;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

std::unique_ptr<devserver::DevServer> benchServer;
std::vector<Run> applicationRuns;
std::vector<Run> bareRuns;

void BM_StreamedAnswer(benchmark::State& state)
{
    if (!benchServer) {
        benchServer = std::make_unique<devserver::DevServer>();
        if (!benchServer->start()) {
            state.SkipWithError("the devserver did not start");
            return;
        }
        pointServicesAt(*benchServer);
        networkAvailable = true;
        kit::View::setAnimationsEnabled(false);
    }
    const QString answer = wholeAnswer();
    // Once each before measuring: fonts, pictures and connections as every later answer finds
    // them, and the application's request recorded for the bare client.
    benchServer->clearRequests();
    applicationOnce(*benchServer, answer);
    const QList<devserver::RecordedRequest> sent = benchServer->requests(kStreamPath);
    if (sent.isEmpty()) {
        state.SkipWithError("the translator sent no request");
        return;
    }
    bareClientOnce(*benchServer, sent.last());
    int turn = 0;
    for (auto _ : state) {
        if (turn++ % 2 == 0) {
            bareRuns.push_back(bareClientOnce(*benchServer, sent.last()));
            applicationRuns.push_back(applicationOnce(*benchServer, answer));
        } else {
            applicationRuns.push_back(applicationOnce(*benchServer, answer));
            bareRuns.push_back(bareClientOnce(*benchServer, sent.last()));
        }
        state.SetIterationTime(std::max(0.0, applicationRuns.back().endToEndMs) / 1000);
        state.counters["bare_client_ms"] = bareRuns.back().endToEndMs;
    }
}
BENCHMARK(BM_StreamedAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

// The figures of every round against the targets.
int report()
{
    Targets targets;
    std::vector<double> latencies;
    std::vector<double> application;
    std::vector<double> bare;
    std::vector<double> lastToPaint;
    int paints = 0;
    int barePaints = 0;
    std::size_t shortest = kPieces;
    for (const Run& run : applicationRuns) {
        latencies.insert(latencies.end(), run.latenciesMs.begin(), run.latenciesMs.end());
        shortest = std::min(shortest, run.latenciesMs.size());
        if (run.endToEndMs >= 0) {
            application.push_back(run.endToEndMs);
            lastToPaint.push_back(run.lastToPaintMs);
        }
        paints += run.paints;
    }
    for (const Run& run : bareRuns) {
        if (run.endToEndMs >= 0)
            bare.push_back(run.endToEndMs);
        barePaints += run.paints;
    }
    std::printf("platform %s, %zu rounds; fewest pieces shown in a round: %zu of %d\n",
                qPrintable(QGuiApplication::platformName()), applicationRuns.size(), shortest, kPieces);
    std::printf("paints up to the last piece, over all rounds: the answer's text %d, the bare counter %d\n", paints,
                barePaints);
    if (latencies.empty() || shortest < std::size_t(kPieces)) {
        targets.unmeasured("every piece shown");
        targets.unmeasured("arrival to table p99");
    } else {
        const std::vector<double> firstRound = applicationRuns.front().latenciesMs;
        std::printf("arrival to table: p50 %.2f ms; p99 of the first 200 pieces %.2f ms, of the last 200 %.2f ms "
                    "(first round)\n",
                    percentile(latencies, 0.5), percentile({firstRound.begin(), firstRound.begin() + 200}, 0.99),
                    percentile({firstRound.end() - 200, firstRound.end()}, 0.99));
        targets.atMost("arrival to table p99", percentile(latencies, 0.99), kTargetP99Ms, " ms");
    }
    if (application.size() != applicationRuns.size() || bare.size() != bareRuns.size() || bare.empty()) {
        targets.unmeasured("end to end / bare client");
        targets.unmeasured("end to end - bare client");
        return targets.exitCode();
    }
    const double app = median(application);
    const double base = median(bare);
    std::printf("first arrival to the last piece painted, median: application %.2f ms, bare client %.2f ms "
                "(application %.2f..%.2f, bare %.2f..%.2f)\n",
                app, base, *std::min_element(application.begin(), application.end()),
                *std::max_element(application.begin(), application.end()), *std::min_element(bare.begin(), bare.end()),
                *std::max_element(bare.begin(), bare.end()));
    std::printf("of which the table's reload with the last piece to its paint, median: %.2f ms\n", median(lastToPaint));
    // What a person waits, from the question on.
    const auto askedToPaint = [](const std::vector<Run>& runs) {
        std::vector<double> values;
        for (const Run& run : runs)
            values.push_back(run.askedToPaintMs);
        return median(values);
    };
    std::printf("asked to the last piece painted, median: application %.2f ms, bare client %.2f ms\n",
                askedToPaint(applicationRuns), askedToPaint(bareRuns));
    targets.atMost("end to end / bare client", base > 0 ? app / base : 1e9, kTargetRatio);
    targets.atMost("end to end - bare client", app - base, kTargetFrameMs, " ms");
    return targets.exitCode();
}

} // namespace

int main(int argc, char** argv)
{
    return RatioReporter::runInApplication(argc, argv, [](const RatioReporter&) {
        const int code = report();
        benchServer.reset();
        return code;
    });
}
