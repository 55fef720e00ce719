#pragma once
#include <QString>
#include <functional>
#include <memory>

namespace kit {

enum class BackgroundFetchResult : int { NewData = 0, NoData = 1, Failed = 2 };

// The completion of one background-fetch delivery. Copies share one state: the first call is
// passed on, later calls are dropped with a warning, so a delivery completes exactly once
// whichever side (the messaging service or the application) gets there first.
class FetchCompletion final {
public:
    FetchCompletion() = default;
    explicit FetchCompletion(std::function<void(BackgroundFetchResult)> handler);

    void operator()(BackgroundFetchResult result) const;
    [[nodiscard]] bool isCompleted() const;

private:
    struct State {
        std::function<void(BackgroundFetchResult)> handler;
        bool completed = false;
    };
    std::shared_ptr<State> state;
};

} // namespace kit
