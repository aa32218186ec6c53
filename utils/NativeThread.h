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

#include <functional>
#include <memory>

namespace BrennUtils {

// Shared between a NativeThread and its running thread: the stop request and
// whether the thread function has returned.
struct NativeThreadControl;

// What a thread is started for (the module's life): it counts its threads
// and runs each one's body, on that thread, inside whatever scope it needs.
class ThreadOwner {
public:
    // On the starting thread, before the thread exists; threadNotStarted
    // follows when it could not be started.
    virtual void threadStarting() = 0;
    virtual void threadNotStarted() = 0;
    // On the new thread: runs body, which throws nothing, and ends the count.
    virtual void runThread(const std::function<void()>& body) = 0;

protected:
    ~ThreadOwner() = default;
};

// The heap record a new thread receives; the thread deletes it after proc returns.
class NativeThreadData {
public:
    NativeThreadData(void (*proc)(void*), void* arg,
                     std::shared_ptr<NativeThreadControl> control = nullptr, ThreadOwner* owner = nullptr);
    ~NativeThreadData();
    NativeThreadData(const NativeThreadData&) = delete;
    NativeThreadData& operator=(const NativeThreadData&) = delete;

    void (*proc)(void*);
    void* arg;
    std::shared_ptr<NativeThreadControl> control;
    ThreadOwner* owner;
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
    // A handle held before is overwritten (and detached) without a join. With
    // an owner, the owner runs the procedure (see ThreadOwner).
    bool createNativeThread(void (*proc)(void*), void* arg, pthread_t* handleOut,
                            ThreadOwner* owner = nullptr);

    // Without cancel: joins the thread; *error := the join's result. False
    // without a thread (error untouched) or when the join fails.
    // With cancel: asks the thread to stop and lets it go without waiting
    // (detached, handle cleared); true at once, *error untouched. The thread
    // ends at its next sleep or wait, so what it uses must outlive it: an owner
    // that destroys that uses the bounded form below instead.
    bool waitForFinish(int* error, bool cancel);
    // Asks to stop when cancel is set, then joins, waiting at most `bound`
    // (platform clock); on time-out false, *error := ETIMEDOUT and the handle is kept.
    // On the main loop's thread the wait keeps serving the loop: the thread may
    // itself be waiting for the main thread (RunLoop::postAndWait).
    bool waitForFinish(int* error, bool cancel, k3platform::Duration bound);

    // Whether the thread's procedure has returned (false without a thread).
    bool hasEnded() const;
    // Whether this handle is the calling thread's own.
    bool isCallingThread() const;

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
