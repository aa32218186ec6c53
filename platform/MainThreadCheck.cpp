/*
 * Reports a window-system object touched off the main thread, to the installed handler or else to
 * standard error before aborting. The cheap flag is tested first, then the thread, and the report
 * text is built after both.
 */
#include "platform/MainThreadCheck.h"

#include "platform/Object.h"
#include "platform/RunLoop.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace k3platform {
namespace {
std::atomic<bool> g_enabled{false};
std::mutex g_handlerLock;
std::shared_ptr<MainThreadViolationHandler> g_handler;
} // namespace

void setMainThreadCheck(bool on, MainThreadViolationHandler handler) {
    {
        std::lock_guard lock(g_handlerLock);
        // An empty function becomes a null pointer, which selects the abort path.
        g_handler = handler ? std::make_shared<MainThreadViolationHandler>(std::move(handler)) : nullptr;
    }
    // Set after the handler, so a thread that sees the check switched on also finds its handler.
    g_enabled.store(on);
}

bool mainThreadCheckEnabled() { return g_enabled.load(std::memory_order_relaxed); }

bool offTheMainThread() {
    const RunLoop& loop = RunLoop::main();
    return loop.isBound() && !loop.isLoopThread();
}

void checkMainThread(const std::string& className, const void* object, const char* where) {
    if (!mainThreadCheckEnabled() || !offTheMainThread()) return;
    const std::string report = "window-system object " + className + " " + pointerToText(object) +
                               " touched off the main thread (in " + (where ? where : "?") + ")";
    std::shared_ptr<MainThreadViolationHandler> handler;
    {
        // Copying the pointer lets the handler run unlocked: it may call setMainThreadCheck
        // itself, and stays alive if replaced meanwhile.
        std::lock_guard lock(g_handlerLock);
        handler = g_handler;
    }
    if (handler) {
        (*handler)(report);
        return;
    }
    std::fprintf(stderr, "%s\n", report.c_str());
    std::abort();
}

} // namespace k3platform
