/*
 * Runs a fetch handler at most once across all copies by sharing one State. A default-constructed
 * completion has no state and ignores calls.
 */
#include "kit/system/FetchCompletion.h"

#include "kit/core/Log.h"

namespace kit {

FetchCompletion::FetchCompletion(std::function<void(BackgroundFetchResult)> handler)
    : state(std::make_shared<State>())
{
    state->handler = std::move(handler);
}

void FetchCompletion::operator()(BackgroundFetchResult result) const
{
    if (!state)
        return;
    if (state->completed) {
        qCWarning(lcKit) << "background fetch completed twice; the second result is dropped";
        return;
    }
    // Marked before the handler runs, so a call made from inside the handler is dropped.
    state->completed = true;
    if (state->handler)
        state->handler(result);
}

bool FetchCompletion::isCompleted() const { return state && state->completed; }

} // namespace kit
