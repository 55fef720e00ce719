// A writing form revealing a 2,000-character answer: the main thread's work of one reveal tick
// (the text set, the result box re-measured, the header installed again, the table scrolled, and
// the events that follows up to the next frame) with 100 and with 2,000 characters shown. Target:
// under 4 ms at 2,000 characters, and at most 3 times the cost at 100 (the box must not get
// slower without bound as the answer grows).
#include "RatioReporter.h"
#include "Targets.h"
#include "services/QVNetworkAvailable.h"
#include "support/TempHome.h"
#include "writing/QVNormalContentViewController.h"

#include "kit/security/FileKeychain.h"
#include "kit/security/Keychain.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kAnswerLength = 2000;
constexpr double kTargetTickMs = 4;

// A sentence-like answer of mixed Chinese and Latin text with line breaks now and then.
QStringList answerCharacters()
{
    const QString sentence = QStringLiteral("春风拂过山岗，溪水在石间低语。The river keeps its own time. ");
    QStringList characters;
    for (int i = 0; characters.size() < kAnswerLength; ++i) {
        const QString c = sentence.at(i % sentence.size());
        characters.append(i % 160 == 159 ? QStringLiteral("\n") : c);
    }
    return characters;
}

// A form on screen, its reveal driven tick by tick.
class RevealingForm final {
public:
    RevealingForm()
    {
        kit::UserDefaults::resetStandardForTesting();
        kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("en"), QStringLiteral("configurationLanguage"));
        networkAvailable = true;
        form = new QVNormalContentViewController;
        window.setRootViewController(form);
        window.makeKeyAndVisible();
        QCoreApplication::processEvents();
        form->wordsOnes = answerCharacters();
        form->resultV->setViewHidden(false);
    }
    ~RevealingForm() { QThreadPool::globalInstance()->waitForDone(); }

    // Shows the first `shown` - 1 characters as the earlier ticks left them.
    void showUpTo(int shown)
    {
        form->wordsAdd = -1;
        form->wordsAddText.clear();
        for (int i = 0; i < shown - 1; ++i) {
            form->wordsAdd += 1;
            form->wordsAddText += form->wordsOnes[i];
        }
        form->resultTextV->setText(form->wordsAddText);
        QCoreApplication::processEvents();
    }

    // One tick that shows character number `shown`, and the main loop's turn after it.
    double tickMilliseconds()
    {
        QElapsedTimer clock;
        clock.start();
        form->wordsShowOneByOne();
        QCoreApplication::processEvents();
        return double(clock.nsecsElapsed()) / 1e6;
    }

    TempHome home;
    kit::Window window;
    QVNormalContentViewController* form = nullptr;
};

double medianTick(RevealingForm& screen, int shown, int samples)
{
    std::vector<double> ticks;
    for (int i = 0; i < samples; ++i) {
        screen.showUpTo(shown);
        ticks.push_back(screen.tickMilliseconds());
    }
    std::nth_element(ticks.begin(), ticks.begin() + samples / 2, ticks.end());
    return ticks[std::size_t(samples / 2)];
}

void BM_RevealTick(benchmark::State& state)
{
    RevealingForm screen;
    const int shown = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        screen.showUpTo(shown);
        state.ResumeTiming();
        benchmark::DoNotOptimize(screen.tickMilliseconds());
    }
}

} // namespace

BENCHMARK(BM_RevealTick)->Arg(100)->Arg(kAnswerLength)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv)
{
    kit::View::setAnimationsEnabled(false);
    kit::Keychain::setBackend(std::make_unique<kit::FileKeychain>());
    return RatioReporter::runInApplication(argc, argv, [](const RatioReporter&) {
        RevealingForm screen;
        const double early = medianTick(screen, 100, 31);
        const double late = medianTick(screen, kAnswerLength, 31);
        std::printf("reveal tick at 100 characters: %.3f ms\n", early);
        Targets targets;
        targets.atMost("reveal tick at 2,000 characters", late, kTargetTickMs, " ms");
        targets.atMost("reveal tick at 2,000 / at 100 characters", early > 0 ? std::optional(late / early) : std::nullopt, 3);
        return targets.exitCode();
    });
}
