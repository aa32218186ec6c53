// Runs a fill once for all threads: the first caller fills; callers on other
// threads wait until that fill is done. No lock is held during the fill, which
// sends to the host: a reply that calls back into the module on another
// thread waits like any reader, and the filling thread itself, re-entered
// from inside its own fill, returns at once instead of waiting for itself. A
// fill that throws counts as not done, and the next caller tries again.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class FillOnce {
public:
    // Runs fill unless it has run. True once the fill is done; false only for
    // the filling thread re-entering during its fill.
    template <class Fill>
    bool run(Fill&& fill) {
        {
            std::unique_lock lock(mutex);
            for (;;) {
                if (done) return true;
                if (!filling) break;
                if (filler == std::this_thread::get_id()) return false;
                finished.wait(lock);
            }
            filling = true;
            filler = std::this_thread::get_id();
        }
        Finish finish{*this};
        fill();
        finish.succeeded = true;
        return true;
    }

private:
    struct Finish {
        FillOnce& once;
        bool succeeded = false;
        ~Finish() {
            std::lock_guard lock(once.mutex);
            once.filling = false;
            once.done = succeeded;
            once.filler = {};
            once.finished.notify_all();
        }
    };

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool filling = false;
    std::thread::id filler;
};
