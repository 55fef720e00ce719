// Event-stream parsing speed: a 10 MB stream of small pieces, fed in network-sized reads.
#include "RatioReporter.h"
#include "Targets.h"
#include "kit/net/EventStreamParser.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr qsizetype kStreamBytes = 10 * 1024 * 1024;
constexpr qsizetype kReadSize = 16 * 1024;
constexpr double kTargetMBps = 50.0;

QByteArray makeStream()
{
    QByteArray stream;
    // Generation stops only once the size reaches kStreamBytes, so the last piece can overshoot
    // it; the extra 64 bytes of reserve leave room for that.
    stream.reserve(kStreamBytes + 64);
    for (int i = 0; stream.size() < kStreamBytes; ++i) {
        // Every third piece carries non-ASCII UTF-8 text and ends in LF pairs; the others end in
        // CRLF pairs, so both line-ending forms are parsed.
        stream += i % 3 == 0 ? QByteArray("data: {\"errno\":200,\"data\":\"你好世界\"}\n\n")
                             : "data: {\"errno\":200,\"data\":\"piece " + QByteArray::number(i) + "\"}\r\n\r\n";
    }
    return stream;
}

qint64 parseAll(const QByteArray& stream)
{
    qint64 events = 0;
    kit::EventStreamParser parser([&events](const QString&, const kit::MessageEvent&) { ++events; }, nullptr);
    // Pieces straddle the 16 KiB read boundaries, so the parser must carry partial events from one
    // parse call to the next; the last slice is shorter.
    for (qsizetype at = 0; at < stream.size(); at += kReadSize) {
        // A rejected read stops parsing and yields -1 instead of an event count.
        if (!parser.parse(QByteArrayView(stream).sliced(at, std::min(kReadSize, stream.size() - at))))
            return -1;
    }
    return events;
}

void BM_ParseEventStream(benchmark::State& state)
{
    const QByteArray stream = makeStream();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseAll(stream));
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_ParseEventStream)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RatioReporter::runInApplication(argc, argv, [](const RatioReporter&) {
        // The figure against the target, measured once more outside the framework.
        const QByteArray stream = makeStream();
        constexpr int kRounds = 5;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i)
            benchmark::DoNotOptimize(parseAll(stream));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Targets targets;
        // Bytes over all rounds, divided by seconds and by 2^20: about 10 MiB × 5 rounds in 1 s
        // gives about 50 MB/s, the target.
        targets.atLeast("event-stream parsing", double(stream.size()) * kRounds / seconds / (1024.0 * 1024.0),
                        kTargetMBps, " MB/s");
        return targets.exitCode();
    });
}
