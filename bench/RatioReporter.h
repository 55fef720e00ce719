#pragma once
#include <QApplication>
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The console report, keeping each benchmark's time per iteration so that a program can print
// its ratios against the reference it measured in the same run.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Time of `measured` over time of `reference`; none when either did not run.
    [[nodiscard]] std::optional<double> ratio(const std::string& measured, const std::string& reference) const
    {
        const auto a = times.find(measured);
        const auto b = times.find(reference);
        if (a == times.end() || b == times.end() || b->second <= 0)
            return std::nullopt;
        return a->second / b->second;
    }

    std::map<std::string, double> times;

    // A program's main: runs its benchmarks offscreen in a QApplication (fonts and widgets work)
    // and hands the times to `print`, whose result is the exit code.
    static int runInApplication(int argc, char** argv, const std::function<int(const RatioReporter&)>& print)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const int code = print(reporter);
        benchmark::Shutdown();
        return code;
    }
};
