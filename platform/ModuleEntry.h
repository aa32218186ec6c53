// The module's code entered from the main loop rather than through a call of
// the module: a task or timer that the module queued, or what a person did on
// screen. The module says how it marks its code entered and left (leaving the
// outermost entry may end a life that finalize could not end inside it); the
// window system brackets each such entry with them.
#pragma once

namespace k3platform {

struct ModuleEntryHooks {
    bool (*inside)();  // the calling thread runs the module's code now
    void (*enter)();
    void (*leave)();
};

// The module's hooks, or null when no module lives.
void setModuleEntryHooks(const ModuleEntryHooks* hooks);

// Whether the calling thread runs the module's code (false with no hooks).
bool insideModule();

// For its scope the calling thread runs the module's code.
class ModuleEntry {
public:
    ModuleEntry();
    ~ModuleEntry();
    ModuleEntry(const ModuleEntry&) = delete;
    ModuleEntry& operator=(const ModuleEntry&) = delete;

private:
    const ModuleEntryHooks* m_hooks;  // the ones entered with, left with
};

} // namespace k3platform
