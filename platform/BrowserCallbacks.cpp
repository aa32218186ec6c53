/*
 * Keeps one process-wide list of callback functions behind a mutex and resolves pointer text by
 * comparing addresses with that list. The text is parsed before the lock is taken, and the
 * function handed back is the list's own entry, not a cast of the parsed address.
 */
#include "platform/BrowserCallbacks.h"

#include "platform/Object.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace k3platform {
namespace {

std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

// Callers must hold registryLock() for as long as they use the returned reference.
std::vector<BrowserMessageCallback>& registry() {
    static std::vector<BrowserMessageCallback> callbacks;
    return callbacks;
}

} // namespace

void registerBrowserCallback(BrowserMessageCallback callback) {
    if (!callback) return;
    std::lock_guard lock(registryLock());
    auto& all = registry();
    if (std::find(all.begin(), all.end(), callback) == all.end()) all.push_back(callback);
}

void unregisterBrowserCallback(BrowserMessageCallback callback) {
    std::lock_guard lock(registryLock());
    auto& all = registry();
    all.erase(std::remove(all.begin(), all.end(), callback), all.end());
}

BrowserMessageCallback browserCallbackForText(const std::string& pointerText) {
    const void* address = pointerFromText(pointerText);
    if (!address) return nullptr;
    std::lock_guard lock(registryLock());
    for (BrowserMessageCallback callback : registry()) {
        if (reinterpret_cast<const void*>(callback) == address) return callback;
    }
    return nullptr;
}

} // namespace k3platform
