// A handle to one joinable background thread running a plain function.
// Stopping is cooperative, never pthread_cancel: requestStop() (or
// waitForFinish with cancel) raises the thread's stop flag and wakes its
// NativeThread::sleepFor or EventUtils::WaitforEvent; the thread's own loop
// checks NativeThread::stopRequested() and returns. Joins can be bounded, so
// shutdown never waits for ever on a thread that does not come back.
// Nothing thrown leaves a thread's procedure: it is logged at level 50 and
// ends that thread only.
#pragma once

#include "platform/Clock.h"

#include <pthread.h>

#include <memory>

namespace BrennUtils {

// Shared between a NativeThread and its running thread: the stop request and
// whether the thread function has returned.
struct NativeThreadControl;

// The heap record a new thread receives; the thread deletes it after proc returns.
class NativeThreadData {
public:
    NativeThreadData(void (*proc)(void*), void* arg,
                     std::shared_ptr<NativeThreadControl> control = nullptr);
    ~NativeThreadData();
    NativeThreadData(const NativeThreadData&) = delete;
    NativeThreadData& operator=(const NativeThreadData&) = delete;

    void (*proc)(void*);
    void* arg;
    std::shared_ptr<NativeThreadControl> control;
};

// Start routine of every NativeThread: runs proc(arg), then deletes the record.
void* threadProcHandlerMac(void* record);

class NativeThread {
public:
    NativeThread();
    // Detaches a thread that was never joined, so its resources are reclaimed
    // when it ends; the thread itself runs on.
    ~NativeThread();
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;

    // False for a null proc or when the thread cannot start (object unchanged).
    // A handle held before is overwritten (and detached) without a join.
    bool createNativeThread(void (*proc)(void*), void* arg, pthread_t* handleOut);

    // Without cancel: joins the thread; *error := the join's result. False
    // without a thread (error untouched) or when the join fails.
    // With cancel: asks the thread to stop and lets it go without waiting
    // (detached, handle cleared); true at once, *error untouched. The thread
    // ends at its next sleep or wait, so what it uses must outlive it: an owner
    // that destroys that uses the bounded form below instead.
    bool waitForFinish(int* error, bool cancel);
    // Asks to stop when cancel is set, then joins, waiting at most `bound`
    // (platform clock); on time-out false, *error := ETIMEDOUT and the handle is kept.
    bool waitForFinish(int* error, bool cancel, k3platform::Duration bound);

    // Raises the stop flag and wakes the thread's sleepFor; false without a thread.
    bool requestStop();

    // Not supported: false, nothing done.
    bool suspendNativeThread(int* error);
    pthread_t getHandle() const;

    // For code running on a NativeThread: has its stop been requested?
    // Always false on other threads.
    static bool stopRequested();
    // Sleeps on the platform clock; returns early, with false, when this
    // NativeThread's stop is requested. True when the full time passed.
    static bool sleepFor(k3platform::Duration duration);

    // Registers, for the scope of a blocking wait on the calling NativeThread,
    // how a stop request wakes that wait (requestStop calls wake(context));
    // the wait then checks stopRequested(). Nothing on other threads.
    class StopWake {
    public:
        StopWake(void (*wake)(void*), void* context);
        ~StopWake();
        StopWake(const StopWake&) = delete;
        StopWake& operator=(const StopWake&) = delete;

    private:
        NativeThreadControl* control;
    };

private:
    pthread_t handle;
    std::shared_ptr<NativeThreadControl> control;
};

} // namespace BrennUtils
