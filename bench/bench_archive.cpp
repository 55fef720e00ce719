// Save + load of a 10,000-record conversation through the chat archive, against a bare libplist
// write + parse of the same property list (with the same plain file write and read). Prints the
// ratio; the target is at most 1.3.
#include "RatioReporter.h"
#include "Targets.h"
#include "kit/core/PropertyList.h"
#include "model/QVChatArchive.h"
#include "support/TempHome.h"

#include <QFile>
#include <benchmark/benchmark.h>

namespace {
constexpr int kRecords = 10000;

const QVChatModels& conversation()
{
    // Built once on first call and shared by both benchmarks, so making the 10,000 records is
    // never inside a timed loop.
    static const QVChatModels models = [] {
        QVChatModels list;
        list.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            auto model = std::make_shared<QVChatModel>();
            model->type = i % 2;
            // Content varies in length: record 5 gets 1 + 5 % 3 = 3 copies of the text, record 6
            // one copy; every seventh record is stopped and odd ones carry a language.
            model->content = QStringLiteral("第%1条消息：这是一段用来测量归档速度的文字，包含换行\n和 English words %1.")
                                 .arg(i)
                                 .repeated(1 + i % 3);
            model->stop = i % 7 == 0;
            model->languageApple = i % 2 ? QStringLiteral("zh-CN") : QString();
            list.push_back(std::move(model));
        }
        return list;
    }();
    return models;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array rather than failing here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_ArchiveSaveLoad(benchmark::State& state)
{
    TempHome home;
    const QString path = QVChatArchive::pathForName(QStringLiteral("chat"));
    for (auto _ : state) {
        QVChatArchive::saveModels(conversation(), path);
        auto models = QVChatArchive::readModels(path);
        // A missing result or a wrong record count marks the run as an error instead of timing a
        // partial load.
        if (!models || models->size() != size_t(kRecords))
            state.SkipWithError("archive did not read back");
        benchmark::DoNotOptimize(models);
    }
}

void BM_BarePlistWriteParse(benchmark::State& state)
{
    TempHome home;
    const QString path = QVChatArchive::pathForName(QStringLiteral("chat"));
    // Writing the archive once before the loop gives the bare path the very property list the
    // archive writes, so both sides handle the same data.
    QVChatArchive::saveModels(conversation(), path);
    const kit::PropertyList::Node tree = kit::PropertyList::parse(readAll(path));
    for (auto _ : state) {
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                state.SkipWithError("cannot write");
            file.write(kit::PropertyList::toBinary(tree.get()));
        }
        const kit::PropertyList::Node parsed = kit::PropertyList::parse(readAll(path));
        benchmark::DoNotOptimize(parsed.get());
    }
}

BENCHMARK(BM_ArchiveSaveLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePlistWriteParse)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RatioReporter::runInApplication(argc, argv, [](const RatioReporter& reporter) {
        Targets targets;
        // When either benchmark did not run, the ratio is none and counts as a missed target, so
        // the exit code is 1.
        targets.atMost("archive / bare libplist", reporter.ratio("BM_ArchiveSaveLoad", "BM_BarePlistWriteParse"), 1.3);
        return targets.exitCode();
    });
}
