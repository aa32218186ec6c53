// Animation groups. The changes are applied at once (a headless screen has
// nothing to animate), and the completion runs on the main run loop once the
// group's duration has passed on the platform clock, as it would when the
// animation ends.
#pragma once

#include "platform/Clock.h"

#include <functional>

namespace k3platform {

class AnimationContext {
public:
    static constexpr Milliseconds kDefaultDuration{250};
    static void runAnimationGroup(const std::function<void()>& changes, std::function<void()> completion,
                                  Duration duration = kDefaultDuration);
    // Groups whose completion has not run yet.
    static int running();
};

} // namespace k3platform
