#pragma once

// Animations on for as long as it lives, as a person sees the screens; off again after, as the
// other tests expect.
class AnimationsOn final {
public:
    AnimationsOn();
    ~AnimationsOn();
    AnimationsOn(const AnimationsOn&) = delete;
    AnimationsOn& operator=(const AnimationsOn&) = delete;
};
