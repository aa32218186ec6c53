/*
 * Holds the current hooks in one atomic pointer; each ModuleEntry keeps the pointer it entered
 * with, so enter and leave stay paired even if the hooks are replaced in between.
 */
#include "platform/ModuleEntry.h"

#include <atomic>

namespace k3platform {
namespace {
std::atomic<const ModuleEntryHooks*> g_hooks{nullptr};
}

void setModuleEntryHooks(const ModuleEntryHooks* hooks) { g_hooks.store(hooks); }

bool insideModule() {
    const ModuleEntryHooks* hooks = g_hooks.load();
    return hooks && hooks->inside();
}

ModuleEntry::ModuleEntry() : m_hooks(g_hooks.load()) {
    if (m_hooks) m_hooks->enter();
}

ModuleEntry::~ModuleEntry() {
    if (m_hooks) m_hooks->leave();
}

} // namespace k3platform
