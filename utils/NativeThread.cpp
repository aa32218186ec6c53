/*
 * Runs a procedure on a POSIX thread that can be asked to stop, waited for with a time limit, or
 * let go. The NativeThread object and the running thread share a control block holding the stop
 * and finished flags, so either may outlive the other. createNativeThread passes a record to
 * threadProcHandlerMac, which publishes the block in t_current; stopRequested, sleepFor and
 * StopWake find it there. Stopping is cooperative: requestStop sets the flag and wakes the thread,
 * and the procedure has to return by itself.
 */
#include "utils/NativeThread.h"

#include "platform/RunLoop.h"
#include "utils/BrennLog.h"
#include "utils/LogText.h"

#include <cxxabi.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace BrennUtils {

struct NativeThreadControl {
    std::mutex mutex;
    // Signals both stop and finished, so a waiter has to test its own condition after waking.
    std::condition_variable changed;
    // Read without the mutex by waits that hold their own lock.
    std::atomic<bool> stop{false};
    bool finished = false;
    // The blocking wait the thread is in, if any (guarded by mutex).
    void (*wake)(void*) = nullptr;
    void* wakeContext = nullptr;
};

namespace {
// Null on threads not started here; for those stopRequested is false and sleepFor is an ordinary
// sleep. It does not own the block, which the thread's record keeps alive.
thread_local NativeThreadControl* t_current = nullptr;

// A thread that throws ends, and only it: the host's process goes on.
void runCatchingEverything(void (*proc)(void*), void* arg) {
    try {
        proc(arg);
    } catch (abi::__forced_unwind&) {
        throw;  // the thread is being ended: let the unwinding finish
    } catch (const std::exception& exception) {
        brennLog(nullptr, kLogError, "NativeThread", "a thread ended by an exception: %s",
                 logSafe(exception.what()).c_str());
    } catch (...) {
        brennLog(nullptr, kLogError, "NativeThread", "a thread ended by an unknown exception");
    }
}
} // namespace

NativeThreadData::NativeThreadData(void (*proc)(void*), void* arg,
                                   std::shared_ptr<NativeThreadControl> control, ThreadOwner* owner)
    : proc(proc), arg(arg), control(std::move(control)), owner(owner) {}

NativeThreadData::~NativeThreadData() {
    proc = nullptr;
    arg = nullptr;
}

// Owns the record from here and deletes it at the end. t_current is cleared first, because
// deleting the record may free the control block it points to.
void* threadProcHandlerMac(void* record) {
    auto* data = static_cast<NativeThreadData*>(record);
    if (!data || !data->proc) return record;
    t_current = data->control.get();
    k3platform::Clock::participantStarted();
    if (data->owner) {
        data->owner->runThread([data] { runCatchingEverything(data->proc, data->arg); });
    } else {
        runCatchingEverything(data->proc, data->arg);
    }
    t_current = nullptr;
    if (data->control) {
        // This lock must be released before the record is deleted: the record may hold the last
        // reference to the block that contains the mutex.
        std::lock_guard lock(data->control->mutex);
        data->control->finished = true;
        data->control->changed.notify_all();
    }
    delete data;
    k3platform::Clock::participantEnded();
    return record;
}

NativeThread::NativeThread() : handle(0) {}

NativeThread::~NativeThread() {
    // Detaches rather than joins, so destroying the object neither waits for the thread nor stops
    // it.
    if (handle) pthread_detach(handle);
}

bool NativeThread::createNativeThread(void (*proc)(void*), void* arg, pthread_t* handleOut,
                                      ThreadOwner* owner) {
    if (!proc) return false;
    auto newControl = std::make_shared<NativeThreadControl>();
    // The record belongs to the new thread once pthread_create succeeds; until then the failure
    // paths here must delete it.
    auto* record = new NativeThreadData(proc, arg, newControl, owner);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete record;
        return false;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
    pthread_t started;
    // Counted from here, so a test that drives virtual time waits for it.
    k3platform::Clock::participantCreated();
    // Told before the thread exists, as the thread may run at once; a failed start is taken back
    // with threadNotStarted.
    if (owner) owner->threadStarting();
    const int result = pthread_create(&started, &attributes, &threadProcHandlerMac, record);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        if (owner) owner->threadNotStarted();
        k3platform::Clock::participantCreationFailed();
        delete record;
        return false;
    }
    // An object used again lets its earlier thread go without waiting; that thread keeps its own
    // control block through its record.
    if (handle) pthread_detach(handle);
    handle = started;
    control = std::move(newControl);
    if (handleOut) *handleOut = started;
    return true;
}

// With cancel, true means that the stop was requested and the thread detached, not that it has
// ended, and `error` is not written. Without cancel it joins with no time limit.
bool NativeThread::waitForFinish(int* error, bool cancel) {
    if (!handle) return false;
    if (cancel && requestStop()) {
        // The thread ends at its next sleep or wait; it owns its record (and
        // with it the control block), so nothing it uses goes away under it.
        pthread_detach(handle);
        handle = 0;
        control.reset();
        return true;
    }
    const int result = pthread_join(handle, nullptr);
    if (error) *error = result;
    if (result != 0) return false;
    handle = 0;
    control.reset();
    return true;
}

// Unlike the overload without a bound, cancel here still waits for the end. On a timeout the
// handle and control block are kept, so the call can be repeated.
bool NativeThread::waitForFinish(int* error, bool cancel, k3platform::Duration bound) {
    if (!handle) return false;
    if (cancel) requestStop();
    if (control) {
        k3platform::RunLoop& loop = k3platform::RunLoop::main();
        bool ended = false;
        if (loop.isLoopThread()) {
            // hasEnded takes the mutex itself. The other branch reads `finished` directly, because
            // its wait already holds that mutex, which is not recursive.
            ended = loop.waitServing([this] { return hasEnded(); }, bound);
        } else {
            std::unique_lock lock(control->mutex);
            ended = k3platform::Clock::waitFor(lock, control->changed, bound, [this] { return control->finished; });
        }
        if (!ended) {
            if (error) *error = ETIMEDOUT;
            return false;
        }
    }
    // The thread has set its finished flag, so the join has only its last steps to wait for.
    // Passing cancel again would detach it instead.
    return waitForFinish(error, false);
}

bool NativeThread::hasEnded() const {
    if (!handle || !control) return false;
    std::lock_guard lock(control->mutex);
    return control->finished;
}

bool NativeThread::isCallingThread() const { return handle && pthread_equal(handle, pthread_self()); }

bool NativeThread::requestStop() {
    if (!handle || !control) return false;
    std::lock_guard lock(control->mutex);
    // Set under the mutex although atomic, so that a thread in sleepFor cannot miss the
    // notification between testing the flag and going to sleep.
    control->stop = true;
    control->changed.notify_all();
    // Called with the mutex held, so StopWake's destructor cannot finish, and its context cannot
    // go away, during the call. The callback must not take this mutex, for example through
    // hasEnded.
    if (control->wake) control->wake(control->wakeContext);
    return true;
}

// Each thread has one slot, which the destructor empties rather than restores, so these scopes
// must not be nested.
NativeThread::StopWake::StopWake(void (*wake)(void*), void* context) : control(t_current) {
    if (!control) return;
    std::lock_guard lock(control->mutex);
    control->wake = wake;
    control->wakeContext = context;
}

NativeThread::StopWake::~StopWake() {
    if (!control) return;
    std::lock_guard lock(control->mutex);
    control->wake = nullptr;
    control->wakeContext = nullptr;
}

bool NativeThread::suspendNativeThread(int*) { return false; }

pthread_t NativeThread::getHandle() const { return handle; }

bool NativeThread::stopRequested() { return t_current && t_current->stop.load(); }

// True when the whole duration has passed, false when a stop ended the sleep or had been requested
// before it began.
bool NativeThread::sleepFor(k3platform::Duration duration) {
    NativeThreadControl* current = t_current;
    if (!current) {
        k3platform::Clock::sleepFor(duration);
        return true;
    }
    std::unique_lock lock(current->mutex);
    return !k3platform::Clock::waitFor(lock, current->changed, duration,
                                       [current] { return current->stop.load(); });
}

} // namespace BrennUtils
