#include "core/ModuleLife.h"

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "workflows/ServiceStart.h"
#include "platform/Clock.h"
#include "platform/ModuleEntry.h"
#include "platform/Process.h"
#include "platform/RunLoop.h"
#include "utils/BrennLog.h"
#include "utils/HostCallGate.h"
#include "utils/LogText.h"

#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

constexpr const char* kCategory = "k3containerUIexternal";
constexpr k3platform::Duration kWaitSlice = k3platform::Milliseconds(100);
// How long the end of a life waits for the host calls that other threads began.
constexpr k3platform::Duration kHostCallsBound = k3platform::Milliseconds(5000);

// How deep the calling thread is inside the module's code.
thread_local int t_depth = 0;
// Calls of processMessage under way, on every thread. finalize closes the gate
// first, so a call that starts later never reaches the context.
std::atomic<int> g_callsUnderWay{0};
std::mutex g_callsLock;
std::condition_variable g_callsDone;
std::atomic<bool> g_gateClosed{false};
// Where the end of the life stands: a finalize made inside a call waits for
// the outermost one to end (the thread that takes it ends the life), or a
// thread is ending the life.
enum End { kNoEnd, kEndPending, kEnding };
std::atomic<int> g_end{kNoEnd};

// For its scope this thread ends the life, however that ends.
struct Ending {
    Ending() { g_end.store(kEnding); }
    ~Ending() { g_end.store(kNoEnd); }
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;
};

// Lives that finalize gave up because a thread of theirs still ran; each is
// deleted once none of its threads runs any more.
std::mutex g_givenUpLock;
std::vector<ApplicationContext*> g_givenUp;

bool callsDone() { return g_callsUnderWay.load() == 0; }

void waitForCallsUnderWay() {
    k3platform::RunLoop& loop = k3platform::RunLoop::main();
    while (!callsDone()) {
        // A call under way may wait for the main loop; keep serving it.
        if (loop.isLoopThread()) {
            loop.waitServing(callsDone, kWaitSlice);
            continue;
        }
        std::unique_lock lock(g_callsLock);
        k3platform::Clock::waitFor(lock, g_callsDone, kWaitSlice, callsDone);
    }
}

// Keeps the module's code mapped for the rest of the process: a thread that
// outlives its life returns into it, whatever the host unloads.
void pinModule() {
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info{};
        if (::dladdr(reinterpret_cast<const void*>(&pinModule), &info) != 0 && info.dli_fname) {
            ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    });
}

// From now on nothing calls the host: not the life's threads, not the calls
// still under way, not what the end of the life logs. With waitForCalls, the
// calls of the host that other threads began are over (bounded) on return.
void closeHostCalls(ApplicationContext* context, bool waitForCalls) {
    BrennUtils::HostCallGate::close();
    std::atomic_ref(kLogMessageFnPtr).store(nullptr);
    BrennUtils::SetLogger(nullptr, nullptr);
    if (context && context->getExternalGateway()) {
        context->getExternalGateway()->unregisterHost();
    }
    if (waitForCalls) {
        BrennUtils::HostCallGate::waitForOtherCalls(kHostCallsBound);
    }
}

void reapGivenUpLives() {
    std::vector<ApplicationContext*> ended;
    {
        std::lock_guard lock(g_givenUpLock);
        for (auto it = g_givenUp.begin(); it != g_givenUp.end();) {
            if ((*it)->threadsRunning() == 0) {
                ended.push_back(*it);
                it = g_givenUp.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (ApplicationContext* context : ended) {
        ApplicationContext::Destroy(context);
    }
}

// Ends the life of the one context: its threads, the calls under way, then the
// context itself; or gives the context up while one of its threads still runs.
void endLife(ApplicationContext* context) {
    // The module's threads use the context: they end before it goes. A call
    // still under way may start one more, so once more after the calls end.
    context->stopThreads();
    waitForCallsUnderWay();
    context->stopThreads();
    k3platform::stopReaping();
    if (const int running = context->threadsRunning(); running > 0) {
        K3Log(kK3Warning, kCategory, "finalize - %d thread(s) of the module did not end: the context is left alive",
              running);
        // Its thread is inside a call of the host: no waiting for that.
        closeHostCalls(context, false);
        ApplicationContext::ReleaseInstance();
        pinModule();
        std::lock_guard lock(g_givenUpLock);
        g_givenUp.push_back(context);
    } else {
        ApplicationContext::DestroyInstance();
        closeHostCalls(nullptr, true);
    }
    resetServiceStartState();
    k3platform::setModuleEntryHooks(nullptr);
    g_gateClosed.store(false);
}

// The finalize that waits for the outermost call, when this thread may end the
// life now: outside the module's code, with no call under way.
void endPendingLife() {
    int pending = kEndPending;
    if (t_depth > 0 || !callsDone() || !g_end.compare_exchange_strong(pending, kEnding)) {
        return;
    }
    Ending ending;
    try {
        if (ApplicationContext* context = ApplicationContext::CurrentInstance()) {
            endLife(context);
        }
    } catch (...) {
        // The host's callbacks are closed: nobody to tell.
    }
}

// Outside the module's code: ends a pending life, or lets another thread's end
// of it finish first (serving the main loop, which that end may need).
void waitForTheEnd() {
    if (t_depth > 0) {
        return;
    }
    endPendingLife();
    const auto ended = [] { return g_end.load() != kEnding; };
    while (!ended()) {
        k3platform::RunLoop::main().waitServing(ended, kWaitSlice);
    }
}

// The main loop enters the module's code for a task it queued or for what a
// person did; the outermost entry's end may end a pending life, as a call's does.
// Such an entry counts as a call under way, so a finalize on another thread
// waits for it too.
void callBegins() {
    ++t_depth;
    g_callsUnderWay.fetch_add(1);
}

void callEnds() {
    --t_depth;
    {
        std::lock_guard lock(g_callsLock);
        g_callsUnderWay.fetch_sub(1);
    }
    g_callsDone.notify_all();
    endPendingLife();
}

const k3platform::ModuleEntryHooks kEntryHooks{&ModuleLife::insideCall, &callBegins, &callEnds};

} // namespace

namespace ModuleLife {

Inside::Inside() { ++t_depth; }

Inside::~Inside() { --t_depth; }

bool insideCall() { return t_depth > 0; }

Call::Call() { callBegins(); }

Call::~Call() { callEnds(); }

bool admitsCalls() {
    return !g_gateClosed.load() && ApplicationContext::InstanceExists() &&
           !ApplicationContext::GetInstance()->finalizing.load();
}

bool lifeMayBegin() {
    waitForTheEnd();
    if (g_end.load() != kNoEnd) {
        return false;
    }
    reapGivenUpLives();
    return true;
}

void lifeBegan(ApplicationContext* context) {
    k3platform::setModuleEntryHooks(&kEntryHooks);
    BrennUtils::HostCallGate::open(context);
}

void lifeFailedToBegin() {
    k3platform::setModuleEntryHooks(nullptr);
    try {
        ApplicationContext::DestroyInstance();
    } catch (...) {
    }
    closeHostCalls(nullptr, false);
}

int finalize() {
    try {
        ApplicationContext* context = ApplicationContext::CurrentInstance();
        // No life, a finalize under way, or one waiting for the outermost call.
        if (!context || context->finalizing.exchange(true)) {
            waitForTheEnd();
            if (!insideCall() && g_end.load() == kNoEnd) reapGivenUpLives();
            return 0;
        }
        g_gateClosed.store(true);
        K3Log(kK3Trace, kCategory, "finalize...");
        if (insideCall()) {
            // The caller's own frames still use the context: it goes when the
            // outermost call returns. The host hears nothing more from now on.
            context->requestThreadsStop();
            closeHostCalls(context, true);
            pinModule();
            g_end.store(kEndPending);
            return 0;
        }
        {
            Ending ending;
            endLife(context);
        }
        reapGivenUpLives();
    } catch (const std::exception& exception) {
        K3Log(kK3Error, kCategory, "finalize failed: %s", logSafe(exception.what()));
    } catch (...) {
        K3Log(kK3Error, kCategory, "finalize failed: unknown exception");
    }
    return 0;
}

void moduleThreadEnded(ApplicationContext* context) {
    if (context == ApplicationContext::CurrentInstance()) {
        endPendingLife();
    }
}

} // namespace ModuleLife
