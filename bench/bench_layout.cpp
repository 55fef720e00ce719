// Text layout of a megabyte: a text without spaces (one long word, as a pasted identifier or a
// run of digits), a Chinese text, emoji sequences (family, flag, skin tone) and short lines
// ("x" and a line break) and words with emoji among them, each against the same length of prose
// with spaces, measured as a bubble measures its text (14 points, wrapped at 265, any number of
// lines). Targets: within 2x of prose (3x for emoji, short lines and words with emoji). Then the translator, answered over loopback by the devserver with
// one piece of each kind as long as an answer may be (1 Mi characters), and one as long as an event
// may be (4 MiB, past the answer's bound: the answer fails): the longest the main thread goes
// without turning its loop while the piece comes and is shown or refused (target: 100 ms).
#include "MixedText.h"
#include "RatioReporter.h"
#include "Targets.h"
#include "services/QVAnswerLimit.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVUserInfo.h"
#include "support/ServiceSettings.h"
#include "support/TempHome.h"
#include "tools/devserver/DevServer.h"
#include "translator/QVLanguageFrameModel.h"
#include "translator/QVTranslatorViewController.h"

#include "kit/core/UserDefaults.h"
#include "kit/net/EventStreamParser.h"
#include "kit/security/Keychain.h"
#include "kit/text/Font.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

namespace {

constexpr qsizetype kLength = 1 << 20;
const QString kProse = QStringLiteral("The quick brown fox jumps over the lazy dog. ");
constexpr int kKinds = 6;
constexpr std::array<const char*, kKinds> kKindNames = {"with spaces", "without spaces", "Chinese", "emoji",
                                                        "short lines", "words with emoji"};
constexpr double kMostStallMs = 100;
constexpr int kTickMs = 2;
constexpr int kAnswerWaitMs = 120000;
const QString kStreamPath = QStringLiteral("/chat/streaming_completion/translator");

QString unitOfKind(int kind)
{
    switch (kind) {
    case 1: return QString(kProse).remove(QLatin1Char(' '));
    case 2: return QStringLiteral("床前明月光，疑是地上霜。舉頭望明月，低頭思故鄉。");
    case 3: return QStringLiteral("👩‍👩‍👧‍👦🏳️‍🌈👍🏽");
    case 4: return QStringLiteral("x\n");
    case 5: return mixedText(4096);
    default: return kProse;
    }
}

QString textOfKind(int kind, qsizetype length = kLength)
{
    const QString unit = unitOfKind(kind);
    return unit.repeated(length / unit.size() + 1).left(length);
}

void BM_Layout(benchmark::State& state)
{
    QString text = textOfKind(int(state.range(0)));
    const kit::Font font = kit::Font::systemFont(14);
    int round = 0;
    for (auto _ : state) {
        // A new text each time: one already broken is kept and costs nothing.
        state.PauseTiming();
        text[0] = QChar(u'A' + round++ % 26);
        state.ResumeTiming();
        benchmark::DoNotOptimize(font.boundingRect(text, {265, kit::Font::kUnlimited}));
    }
    state.counters["lines"] = font.boundingRect(text, {265, kit::Font::kUnlimited}).height / font.lineHeight();
}

BENCHMARK(BM_Layout)->ArgName("kind")->DenseRange(0, kKinds - 1)->Unit(benchmark::kMillisecond);

// The longest piece of a kind whose event the stream takes: whole units, just under the bound.
QString longestPiece(int kind)
{
    const QString unit = unitOfKind(kind);
    const qsizetype unitBytes = devserver::DevServer::translatorEvent(unit.repeated(64)).size() / 64 + 1;
    QString piece = unit.repeated(kit::EventStreamParser::kMaxDataBytes / unitBytes);
    while (devserver::DevServer::translatorEvent(piece).size() >= kit::EventStreamParser::kMaxDataBytes)
        piece.chop(unit.size() * 64);
    return piece;
}

// The longest piece of a kind that an answer may hold, which is shown.
QString longestAnswer(int kind) { return textOfKind(kind, QVAnswerLimit::kMaxLength - unitOfKind(kind).size()); }

// Milliseconds of the longest gap between turns of the main loop, from the question until the
// translator shows the piece laid out in full (or, for a piece past the answer's bound, until the
// answer has failed); none when that did not happen in time.
std::optional<double> longestStall(devserver::DevServer& server, const QString& piece, bool shown)
{
    TempHome home;
    kit::UserDefaults::resetStandardForTesting();
    kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("en"), QStringLiteral("configurationLanguage"));
    kit::Keychain::setPassword(QStringLiteral("bench"), QVUserInfo::keychainService(), QStringLiteral("userUUID"));
    devserver::Reply reply;
    reply.events = QList<QByteArray>{devserver::DevServer::translatorEvent(piece),
                                     devserver::DevServer::translatorEvent(QStringLiteral("[DONE]"))};
    server.setReply(kStreamPath, reply);

    kit::Window window;
    auto* screen = new QVTranslatorViewController;
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kTickMs);
    QElapsedTimer sinceTick;
    double longest = 0;
    bool asked = false;
    // The answer is shown once its row has the height of the whole piece.
    auto record = std::make_shared<QVChatModel>();
    record->type = 1;
    record->content = piece;
    QVLanguageFrameModel expected;
    std::thread([&] { expected.setChatModel(record); }).join(); // the main thread's own layouts stay cold
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.start();
        if (!asked && screen->isAppeared()) {
            asked = true;
            longest = 0;
            screen->chatTextV->setText(QStringLiteral("translate a long text"));
            screen->sendButtonClickWithText(screen->chatTextV->text());
        } else if (asked && !screen->isAnswering()
                   && (!shown || screen->sendFrameModels.back()->contentRect() == expected.contentRect())) {
            loop.quit();
        }
    });
    QTimer::singleShot(kAnswerWaitMs, &loop, [&] { loop.exit(1); });
    sinceTick.start();
    tick.start();
    const bool done = loop.exec() == 0;
    delete screen;
    QThreadPool::globalInstance()->waitForDone();
    if (!done)
        return std::nullopt;
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    return RatioReporter::runInApplication(argc, argv, [](const RatioReporter& reporter) {
        Targets targets;
        const std::string prose = std::string("BM_Layout/kind:0");
        for (int kind = 1; kind < kKinds; ++kind) {
            const std::string what = std::string("1 MB ") + kKindNames[kind] + " / 1 MB with spaces";
            const double limit = kind >= 3 ? 3 : 2;
            if (const auto ratio = reporter.ratio("BM_Layout/kind:" + std::to_string(kind), prose))
                targets.atMost(what, *ratio, limit);
            else
                targets.unmeasured(what);
        }
        devserver::DevServer server;
        if (!server.start()) {
            targets.unmeasured("main-thread stall while the translator shows a long piece");
            return targets.exitCode();
        }
        pointServicesAt(server);
        networkAvailable = true;
        kit::View::setAnimationsEnabled(false);
        for (int kind = 0; kind < kKinds; ++kind) {
            const std::pair<std::string, std::optional<double>> rows[] = {
                {"longest main-thread stall, translator showing a piece as long as an answer may be (1 Mi characters) ",
                 longestStall(server, longestAnswer(kind), true)},
                {"longest main-thread stall, translator refusing a piece as long as an event may be (4 MiB) ",
                 longestStall(server, longestPiece(kind), false)}};
            for (const auto& [what, ms] : rows) {
                if (ms)
                    targets.atMost(what + kKindNames[kind], *ms, kMostStallMs, " ms");
                else
                    targets.unmeasured(what + kKindNames[kind]);
            }
        }
        return targets.exitCode();
    });
}
