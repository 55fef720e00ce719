// Text layout of a megabyte: a text without spaces (one long word, as a pasted identifier or a
// run of digits), a Chinese text and short lines ("x" and a line break), each against the same
// length of prose with spaces, measured as a bubble measures its text (14 points, wrapped at 265,
// any number of lines). Targets: within 2x of prose (3x for short lines). Then paragraphs of 16,384
// characters of every kind (prose, without spaces, Chinese, emoji sequences, short lines, words
// with emoji, joined pictographs, flag letters), each against plain QTextLayout of the same
// paragraphs (target: 1.5x); and a paragraph of prose, and one of words with emoji, growing to
// 16,384 characters as a streamed answer does, measured and its last lines painted each frame
// (target: 16 ms the worst frame on the painting thread; the one with emoji is broken on a worker
// first, as the translator breaks it). A text cut to three lines and painted, 180k characters
// against 2k (target: 2x). Then the translator, answered over loopback by the devserver
// with one piece of each kind as long as an answer may be (1 Mi characters), and one as long as an
// event may be (4 MiB, past the answer's bound: the answer fails): the longest the main thread goes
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
#include <QImage>
#include <QPainter>
#include <QTextLayout>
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

// Makes `text` one not seen before by this process (or not for hundreds of rounds): its first two
// characters count the rounds of every run. A text already broken is kept and costs nothing, and
// the benchmark runs each function several times over.
void makeNew(QString& text)
{
    static int round = 0;
    const int n = round++;
    text[0] = QChar(u'A' + n % 26);
    text[1] = QChar(u'a' + n / 26 % 26);
}

// Measures `text` as a bubble does, a new text each round.
void measureEachRound(benchmark::State& state, QString text)
{
    const kit::Font font = kit::Font::systemFont(14);
    for (auto _ : state) {
        state.PauseTiming();
        makeNew(text);
        state.ResumeTiming();
        benchmark::DoNotOptimize(font.boundingRect(text, {265, kit::Font::kUnlimited}));
    }
}

void BM_Layout(benchmark::State& state)
{
    const QString text = textOfKind(int(state.range(0)));
    measureEachRound(state, text);
    const kit::Font font = kit::Font::systemFont(14);
    state.counters["lines"] = font.boundingRect(text, {265, kit::Font::kUnlimited}).height / font.lineHeight();
}

// The megabyte rows: prose, without spaces, Chinese, short lines (emoji cost Qt a hundred times
// prose: they are measured against Qt's own layout below).
BENCHMARK(BM_Layout)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// Paragraphs of 16,384 characters (kit's whole-paragraph length) of every kind; and one of 65,536,
// given to Qt a window at a time, of letters each with 20 combining marks (a window of a few lines
// holds thousands of characters).
constexpr int kParagraphKinds = 9;
constexpr std::array<const char*, kParagraphKinds> kParagraphKindNames = {
    "prose", "without spaces", "Chinese", "emoji sequences", "short lines", "words with emoji", "joined pictographs",
    "flag letters", "letters with 20 marks each"};
constexpr qsizetype kParagraph = 16384;
constexpr int kMarkedLetters = 8;
constexpr qsizetype kMarkedParagraph = 65536;

QString markedLetters()
{
    QString word;
    for (int letter = 0; letter < 5; ++letter) {
        word += QChar(char16_t(u'a' + letter));
        for (int mark = 0; mark < 20; ++mark)
            word += QChar(char16_t(0x0300 + (letter * 7 + mark) % 0x30));
    }
    return word + QLatin1Char(' ');
}

QString paragraphOfKind(int kind)
{
    QString unit;
    switch (kind) {
    case 5: unit = mixedText(kParagraph).replace(QLatin1Char('\n'), QLatin1Char(' ')); break;
    case 6: unit = QStringLiteral("\U0001F642\U0001F479\u200D\U0001F5BE\U0001F3C3\u200D\u2642\uFE0F "); break;
    case 7: unit = QStringLiteral("\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7\U0001F1FA\U0001F1F8 \U0001F1E9\U0001F1EA"); break;
    case kMarkedLetters: unit = markedLetters(); break;
    default: unit = unitOfKind(kind); break;
    }
    // Whole units: never cut inside a sequence.
    const qsizetype length = kind == kMarkedLetters ? kMarkedParagraph : kParagraph;
    return unit.repeated(std::max<qsizetype>(1, length / unit.size())).left(length);
}

void BM_Paragraphs(benchmark::State& state) { measureEachRound(state, paragraphOfKind(int(state.range(0)))); }

// The same paragraphs laid out by plain QTextLayout, each on its own, as wide as a bubble.
void BM_QtParagraphs(benchmark::State& state)
{
    QString text = paragraphOfKind(int(state.range(0)));
    const QFont font = kit::Font::systemFont(14).toQt();
    for (auto _ : state) {
        state.PauseTiming();
        makeNew(text);
        state.ResumeTiming();
        int lines = 0;
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, font);
            QTextOption option;
            option.setTextDirection(Qt::LayoutDirectionAuto);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.setCacheEnabled(false);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++lines)
                line.setLineWidth(265);
            layout.endLayout();
        }
        benchmark::DoNotOptimize(lines);
    }
}

BENCHMARK(BM_Paragraphs)->ArgName("kind")->DenseRange(0, kParagraphKinds - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtParagraphs)->ArgName("kind")->DenseRange(0, kParagraphKinds - 1)->Unit(benchmark::kMillisecond);

// A text cut to three lines and painted, as a history row paints its title, again and again:
// 180k characters of prose with a right-to-left mark in the middle (Qt's eliding keeps the marks of
// what it cuts off), against 2k characters of the same. Target: within 2x, the lines shown being
// the same.
QString cutText(qsizetype length)
{
    QString text = kProse.repeated(length / kProse.size() + 1).left(length);
    text[length / 2] = QChar(0x200F);
    return text;
}

void BM_Elided(benchmark::State& state)
{
    const QString text = cutText(state.range(0));
    const kit::Font font = kit::Font::systemFont(14);
    QImage row(375, 80, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&row);
        font.drawText(painter, text, {10, 0, 265, 80}, Qt::AlignLeft | Qt::AlignTop, 3, Qt::black);
    }
}

BENCHMARK(BM_Elided)->ArgName("length")->Arg(180000)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The worst and the mean milliseconds of a frame on the painting thread while a paragraph grows to
// its whole length, a streamed piece each frame: the bubble measures it and paints the lines a
// phone screen shows of its end. Text with emoji, which takes Qt tens of milliseconds to lay out,
// is broken on a worker first, as the translator does.
std::pair<double, double> growingFrames(const QString& paragraph, bool brokenAhead)
{
    constexpr qsizetype kPiece = 96;
    const kit::Font font = kit::Font::systemFont(14);
    QImage screen(375, 667, QImage::Format_ARGB32_Premultiplied);
    QThreadPool worker;
    worker.setMaxThreadCount(1);
    double worst = 0;
    double total = 0;
    int frames = 0;
    for (qsizetype length = kPiece; length <= paragraph.size(); length += kPiece, ++frames) {
        const QString shown = paragraph.left(length);
        if (brokenAhead) {
            worker.start([&] { font.breakAhead(shown, 265); });
            worker.waitForDone();
        }
        QElapsedTimer frame;
        frame.start();
        const kit::Rect r = font.boundingRect(shown, {265, kit::Font::kUnlimited});
        QPainter painter(&screen);
        painter.setClipRect(screen.rect());
        font.drawText(painter, shown, {10, screen.height() - r.height, 265, r.height}, Qt::AlignLeft | Qt::AlignTop, 0,
                      Qt::black);
        painter.end();
        const double ms = double(frame.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
    }
    return {worst, frames > 0 ? total / frames : 0};
}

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
        for (const int kind : {1, 2, 4}) {
            const std::string what = std::string("1 MB ") + kKindNames[kind] + " / 1 MB with spaces";
            const double limit = kind >= 3 ? 3 : 2;
            if (const auto ratio = reporter.ratio("BM_Layout/kind:" + std::to_string(kind), prose))
                targets.atMost(what, *ratio, limit);
            else
                targets.unmeasured(what);
        }
        if (const auto ratio = reporter.ratio("BM_Elided/length:180000", "BM_Elided/length:2000"))
            targets.atMost("a cut text painted, 180k characters with a mark / 2k", *ratio, 2);
        else
            targets.unmeasured("a cut text painted, 180k characters with a mark / 2k");
        for (int kind = 0; kind < kParagraphKinds; ++kind) {
            const std::string arg = "/kind:" + std::to_string(kind);
            targets.atMost(std::string(kind == kMarkedLetters ? "64k" : "16k") + " characters of " + kParagraphKindNames[kind]
                               + " / plain QTextLayout",
                           reporter.ratio("BM_Paragraphs" + arg, "BM_QtParagraphs" + arg), 1.5);
        }
        for (const int kind : {0, 5}) {
            const bool brokenAhead = kind == 5;
            const auto [worst, mean] = growingFrames(paragraphOfKind(kind), brokenAhead);
            const std::string what = std::string("a paragraph of ") + kParagraphKindNames[kind] + " growing to 16k"
                                     + (brokenAhead ? ", broken ahead on a worker" : "");
            std::printf("%s: mean frame %.2f ms\n", what.c_str(), mean);
            targets.atMost("worst frame on the painting thread, " + what, worst, 16, " ms");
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
