// The writing catalog with every tool pinned (a commonly-used section of 18 tiles on top)
// against the catalog with none: time to build and paint it. Target: ratio <= 1.5. Then, on the
// tab bar as the application shows it, the time from choosing the writing tab to its first
// painted frame. Target: <= 16 ms.
#include "RatioReporter.h"
#include "Targets.h"
#include "app/QVNavigationController.h"
#include "app/QVTabBarController.h"
#include "support/TempHome.h"
#include "writing/QVCategoryViewController.h"
#include "writing/QVToolList.h"

#include "kit/core/UserDefaults.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// The stored list: the default one, with every tool pinned when asked.
void storeList(bool pinned)
{
    QVariantList list = defaultToolList();
    if (pinned) {
        QVariantList items;
        for (const QVToolItem& tool : toolItems())
            items.append(tool.item());
        list.prepend(QVariantMap{{QStringLiteral("type"), QStringLiteral("常用")}, {QStringLiteral("category"), items}});
    }
    defaults().setObject(list, kCategoryListKey);
}

void BM_BuildAndShow(benchmark::State& state)
{
    TempHome home;
    kit::UserDefaults::resetStandardForTesting();
    defaults().setObject(QStringLiteral("zh-Hans"), QStringLiteral("configurationLanguage"));
    defaults().setObject(QStringLiteral("zh-Hans-CN"), QStringLiteral("beforeLanguage"));
    storeList(state.range(0) != 0);
    for (auto _ : state) {
        kit::Window window;
        auto* catalog = new QVCategoryViewController;
        QVNavigationController navigation(catalog);
        window.setRootViewController(&navigation);
        window.makeKeyAndVisible();
        benchmark::DoNotOptimize(window.grab());
        state.counters["sections"] = double(catalog->categorys.size());
    }
    kit::UserDefaults::resetStandardForTesting();
}

BENCHMARK(BM_BuildAndShow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);


// Choosing the writing tab of a tab bar opened on the AI chat: the catalog loads and the window
// paints. The best of a few fresh tab bars.
double tabFirstFrameMs()
{
    TempHome home;
    kit::UserDefaults::resetStandardForTesting();
    defaults().setObject(QStringLiteral("zh-Hans"), QStringLiteral("configurationLanguage"));
    double best = -1;
    for (int run = 0; run < 5; ++run) {
        kit::Window window;
        auto* tabs = new QVTabBarController;
        window.setRootViewController(tabs);
        window.makeKeyAndVisible();
        (void)window.grab();
        QElapsedTimer timer;
        timer.start();
        tabs->setSelectedIndex(0);
        (void)window.grab();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
        window.setRootViewController(nullptr);
        delete tabs;
    }
    kit::UserDefaults::resetStandardForTesting();
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    // The language the stored lists were built in, so the catalog keeps them.
    qputenv("TALQO_LANGUAGES", "zh-Hans-CN");
    return RatioReporter::runInApplication(argc, argv, [](const RatioReporter& reporter) {
        Targets targets;
        if (const auto ratio = reporter.ratio("BM_BuildAndShow/1", "BM_BuildAndShow/0"))
            targets.atMost("catalog: every tool pinned / none pinned", *ratio, 1.5);
        else
            targets.unmeasured("catalog: every tool pinned / none pinned");
        targets.atMost("writing tab chosen to first painted frame", tabFirstFrameMs(), 16, " ms");
        return targets.exitCode();
    });
}
