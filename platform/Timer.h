// Timers and delayed performs on the main run loop. Delays follow Clock, so
// under virtual time they fire once the clock is advanced past them and the
// loop runs.
#pragma once

#include "platform/Clock.h"
#include "platform/Object.h"

#include <functional>
#include <memory>

namespace k3platform {

class Timer : public Object, public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;
    std::string className() const override { return "NSTimer"; }

    // Scheduled on RunLoop::main(); a repeating timer fires every interval until invalidated.
    static std::shared_ptr<Timer> scheduled(Duration interval, bool repeats, Block block);
    void invalidate() { m_valid = false; }
    bool isValid() const { return m_valid; }
    Duration interval() const { return m_interval; }
    int fireCount() const { return m_fires; }

    Timer(Duration interval, bool repeats, Block block);

private:
    void arm();
    Duration m_interval;
    bool m_repeats;
    Block m_block;
    bool m_valid = true;
    int m_fires = 0;
};

// Runs the work on the main run loop after the delay (performSelector:afterDelay:).
void performAfterDelay(Duration delay, std::function<void()> work);
// Runs the work on the main thread, now when called there and waiting, else queued.
void performOnMainThread(std::function<void()> work, bool waitUntilDone);

} // namespace k3platform
