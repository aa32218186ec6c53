#include "utils/NativeThread.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace BrennUtils {

struct NativeThreadControl {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool finished = false;
};

namespace {
thread_local NativeThreadControl* t_current = nullptr;
} // namespace

NativeThreadData::NativeThreadData(void (*proc)(void*), void* arg,
                                   std::shared_ptr<NativeThreadControl> control)
    : proc(proc), arg(arg), control(std::move(control)) {}

NativeThreadData::~NativeThreadData() {
    proc = nullptr;
    arg = nullptr;
}

void* threadProcHandlerMac(void* record) {
    auto* data = static_cast<NativeThreadData*>(record);
    if (!data || !data->proc) return record;
    t_current = data->control.get();
    k3platform::Clock::participantStarted();
    data->proc(data->arg);
    t_current = nullptr;
    if (data->control) {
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
    if (handle) pthread_detach(handle);
}

bool NativeThread::createNativeThread(void (*proc)(void*), void* arg, pthread_t* handleOut) {
    if (!proc) return false;
    auto newControl = std::make_shared<NativeThreadControl>();
    auto* record = new NativeThreadData(proc, arg, newControl);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete record;
        return false;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
    pthread_t started;
    // Counted from here, so a test that drives virtual time waits for it.
    k3platform::Clock::participantCreated();
    const int result = pthread_create(&started, &attributes, &threadProcHandlerMac, record);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        k3platform::Clock::participantCreationFailed();
        delete record;
        return false;
    }
    if (handle) pthread_detach(handle);
    handle = started;
    control = std::move(newControl);
    if (handleOut) *handleOut = started;
    return true;
}

bool NativeThread::waitForFinish(int* error, bool cancel) {
    if (!handle) return false;
    if (cancel) requestStop();
    const int result = pthread_join(handle, nullptr);
    if (error) *error = result;
    if (result != 0) return false;
    handle = 0;
    control.reset();
    return true;
}

bool NativeThread::waitForFinish(int* error, bool cancel, k3platform::Duration bound) {
    if (!handle) return false;
    if (cancel) requestStop();
    if (control) {
        std::unique_lock lock(control->mutex);
        if (!k3platform::Clock::waitFor(lock, control->changed, bound,
                                        [this] { return control->finished; })) {
            if (error) *error = ETIMEDOUT;
            return false;
        }
    }
    return waitForFinish(error, false);
}

bool NativeThread::requestStop() {
    if (!handle || !control) return false;
    std::lock_guard lock(control->mutex);
    control->stop = true;
    control->changed.notify_all();
    return true;
}

bool NativeThread::suspendNativeThread(int*) { return false; }

pthread_t NativeThread::getHandle() const { return handle; }

bool NativeThread::stopRequested() {
    if (!t_current) return false;
    std::lock_guard lock(t_current->mutex);
    return t_current->stop;
}

bool NativeThread::sleepFor(k3platform::Duration duration) {
    NativeThreadControl* current = t_current;
    if (!current) {
        k3platform::Clock::sleepFor(duration);
        return true;
    }
    std::unique_lock lock(current->mutex);
    return !k3platform::Clock::waitFor(lock, current->changed, duration,
                                       [current] { return current->stop; });
}

} // namespace BrennUtils
