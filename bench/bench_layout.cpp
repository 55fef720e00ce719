// Text layout of a megabyte: a text without spaces (one long word, as a pasted identifier or a
// run of digits) and a Chinese text against the same prose with spaces, each measured as a bubble
// measures its text (14 points, wrapped at 265, any number of lines). Target: within 2x of prose.
#include "RatioReporter.h"
#include "Targets.h"
#include "kit/ui/Font.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr qsizetype kLength = 1 << 20;
const QString kProse = QStringLiteral("The quick brown fox jumps over the lazy dog. ");

QString textOfKind(int kind)
{
    QString unit = kProse;
    if (kind == 1)
        unit.remove(QLatin1Char(' '));
    else if (kind == 2)
        unit = QStringLiteral("床前明月光，疑是地上霜。舉頭望明月，低頭思故鄉。");
    return unit.repeated(kLength / unit.size() + 1).left(kLength);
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

BENCHMARK(BM_Layout)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RatioReporter::runInApplication(argc, argv, [](const RatioReporter& reporter) {
        Targets targets;
        for (const auto& [name, label] :
             {std::pair("BM_Layout/kind:1", "without spaces"), std::pair("BM_Layout/kind:2", "Chinese")}) {
            const std::string what = std::string("1 MB ") + label + " / 1 MB with spaces";
            if (const auto ratio = reporter.ratio(name, "BM_Layout/kind:0"))
                targets.atMost(what, *ratio, 2);
            else
                targets.unmeasured(what);
        }
        return targets.exitCode();
    });
}
