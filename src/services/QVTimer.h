#pragma once
#include "kit/core/Timer.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <type_traits>

// A repeating run-loop timer that performs a step on a target it holds weakly, so a running
// timer never keeps its screen alive. Owners call `appleTimer->fire()` once after scheduling and
// invalidate `appleTimer` when the reveal ends and in their teardown.
class QVTimer final {
public:
    using Selector = std::function<void(QObject*)>;

    QVTimer() = default;
    ~QVTimer();
    QVTimer(const QVTimer&) = delete;
    QVTimer& operator=(const QVTimer&) = delete;

    // `target->*selector()` at every tick while the target lives.
    template <typename T>
    [[nodiscard]] static std::shared_ptr<QVTimer> scheduledTimer(T* target, void (T::*selector)(), QVariant userInfo,
                                                                 bool repeats, double interval)
    {
        static_assert(std::is_base_of_v<QObject, T>, "the target is held by QPointer");
        return scheduledTimer(
            static_cast<QObject*>(target), [selector](QObject* object) { (static_cast<T*>(object)->*selector)(); },
            std::move(userInfo), repeats, interval);
    }
    [[nodiscard]] static std::shared_ptr<QVTimer> scheduledTimer(QObject* target, Selector selector, QVariant userInfo,
                                                                 bool repeats, double interval);

    // The tick: performs the selector on the target; once the target is gone it invalidates the
    // timer instead.
    void timerStart();

    std::shared_ptr<kit::Timer> appleTimer;
    QPointer<QObject> appleTarget;
    Selector appleSelector;
};
