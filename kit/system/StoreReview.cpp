/*
 * Counts review requests in a process-wide atomic, so calls from any thread are all counted; each
 * request is only logged.
 */
#include "kit/system/StoreReview.h"

#include "kit/core/Log.h"

#include <atomic>

namespace kit {

namespace {
std::atomic<int> requested{0};
}

void StoreReviewController::requestReview()
{
    ++requested;
    qCInfo(lcKit) << "store review requested; this desktop has no review prompt";
}

int StoreReviewController::requestCount() { return requested.load(); }

} // namespace kit
