// Devserver registration cost against the size of its user store: a change appends one journal
// line, so a registration should cost about the same on an empty store and on 20,000 users.
#include "RatioReporter.h"
#include "Targets.h"
#include "devserver/Wire.h"

#include "tools/devserver/DevServer.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kLargeStore = 20000;
constexpr double kTargetRatio = 2.0;

// A store of count users, and a server on it.
struct StoredServer {
    explicit StoredServer(int count)
    {
        QJsonObject users;
        for (int id = 1; id <= count; ++id)
            users.insert(QString::number(id), QJsonObject{{"id", id}, {"phone", "13800000000"}});
        QFile file(data.filePath(QStringLiteral("users.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(QJsonObject{{"nextId", count + 1}, {"users", users}}).toJson());
        file.close();
        devserver::DevServer::Settings settings;
        settings.dataDirectory = data.path();
        settings.recordRequests = false;
        server = std::make_unique<devserver::DevServer>(settings);
        started = server->start();
    }
    QTemporaryDir data;
    std::unique_ptr<devserver::DevServer> server;
    bool started = false;
};

void BM_Registration(benchmark::State& state)
{
    StoredServer stored(int(state.range(0)));
    if (!stored.started) {
        state.SkipWithError("the devserver did not start");
        return;
    }
    const QJsonObject body = wire::registration();
    for (auto _ : state)
        benchmark::DoNotOptimize(wire::registeredId(wire::post(stored.server->port(), "/api/insertUser", body)));
}
BENCHMARK(BM_Registration)->Arg(0)->Arg(kLargeStore)->Unit(benchmark::kMicrosecond);

// Microseconds a registration takes, over rounds registrations.
double microsecondsPerRegistration(int storeSize, int rounds)
{
    StoredServer stored(storeSize);
    const QJsonObject body = wire::registration();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        wire::registeredId(wire::post(stored.server->port(), "/api/insertUser", body));
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / rounds;
}

} // namespace

int main(int argc, char** argv)
{
    return RatioReporter::runInApplication(argc, argv, [](const RatioReporter&) {
        // The figure against the target, measured once more outside the framework.
        constexpr int kRounds = 5000;
        const double empty = microsecondsPerRegistration(0, kRounds);
        const double large = microsecondsPerRegistration(kLargeStore, kRounds);
        std::printf("registration: %.0f us on an empty store, %.0f us on %d users\n", empty, large, kLargeStore);
        Targets targets;
        targets.atMost("registration on 20,000 users / on an empty store", empty > 0 ? std::optional(large / empty) : std::nullopt,
                       kTargetRatio);
        return targets.exitCode();
    });
}
