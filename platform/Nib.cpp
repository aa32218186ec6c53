/*
 * Keeps a table from nib names to builder functions behind one mutex; load looks up the builder
 * and calls it with the owner.
 */
#include "platform/Nib.h"

#include "platform/PlatformLog.h"

#include <mutex>

namespace k3platform {
namespace {
std::mutex g_mutex;
// Looked up by views too, so that unregistering copies no name.
std::map<std::string, NibRegistry::Builder, std::less<>>& nibs() {
    // Built on first use, so a registration made during another file's static initialization finds
    // the map ready.
    static std::map<std::string, NibRegistry::Builder, std::less<>> m;
    return m;
}
} // namespace

void NibRegistry::registerNib(const std::string& name, Builder builder) {
    std::lock_guard lock(g_mutex);
    nibs()[name] = std::move(builder);
}

void NibRegistry::unregisterNib(std::string_view name) {
    std::lock_guard lock(g_mutex);
    if (auto it = nibs().find(name); it != nibs().end()) nibs().erase(it);
}

bool NibRegistry::has(const std::string& name) {
    std::lock_guard lock(g_mutex);
    return nibs().count(name) != 0;
}

std::optional<NibContents> NibRegistry::load(const std::string& name, Object* owner) {
    Builder builder;
    {
        std::lock_guard lock(g_mutex);
        auto it = nibs().find(name);
        if (it == nibs().end()) {
            platformLog("no nib named \"" + name + "\"");
            return std::nullopt;
        }
        // Copied so that it can run after the lock is released: a builder may itself load or
        // register a nib, and the mutex is not recursive. The copy also outlasts an unregisterNib
        // from another thread.
        builder = it->second;
    }
    return builder(owner);
}

std::vector<std::string> NibRegistry::names() {
    std::lock_guard lock(g_mutex);
    std::vector<std::string> out;
    for (const auto& [name, builder] : nibs()) out.push_back(name);
    return out;
}

} // namespace k3platform
