#pragma once

namespace kit {

// The platform's request for an in-app store review. A desktop has no such prompt: a request is
// recorded (and logged) and shows nothing.
class StoreReviewController final {
public:
    static void requestReview();
    // How many times requestReview() was called in this process.
    [[nodiscard]] static int requestCount();
};

} // namespace kit
