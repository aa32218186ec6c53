/*
 * Applies a group's changes synchronously, then counts the group as running until a delayed call
 * lowers the count and runs the completion.
 */
#include "platform/Animation.h"

#include "platform/Timer.h"

#include <atomic>

namespace k3platform {
namespace {
std::atomic<int> g_running{0};
} // namespace

void AnimationContext::runAnimationGroup(const std::function<void()>& changes, std::function<void()> completion,
                                         Duration duration) {
    if (changes) changes();
    ++g_running;
    performAfterDelay(duration, [completion = std::move(completion)] {
        // Lowered first, so a completion that calls running() no longer finds its own group
        // counted.
        --g_running;
        if (completion) completion();
    });
}

int AnimationContext::running() { return g_running.load(); }

} // namespace k3platform
