// Loads the module with dlopen and resolves its six entry points and three
// exported globals. RTLD_LOCAL keeps the module's generic names (initialize,
// finalize) from binding to anything of the host's, and back.
#pragma once

#include "core/MessageStruct.h"

#include <string>

namespace k3host {

class ModuleLoader {
public:
    // The bundle beside the host (InstallLayout.h): <bundle>/Contents/MacOS/k3containerUI.so.
    static std::string defaultModulePath();
    // A bundle folder becomes the library inside it; any other path is used as given.
    static std::string resolveModulePath(const std::string& path);

    ModuleLoader() = default;
    // The library stays mapped after unload(): threads or static destructors of the
    // module may still run its code at process exit.
    ~ModuleLoader() = default;
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // False with error() set when the file cannot be loaded or an entry point is
    // missing. A missing exported global is only noted in missingGlobals().
    bool load(const std::string& path);
    // Uses the entry points of a module linked into this process (tests that
    // also set up the module's state directly) as a loaded module's; false
    // when a module is loaded already. The exported globals stay null.
    bool useLinkedModule(InitializeFn init, ProcessMessageFn process, FinalizeFn fin, ResourcesFn apply,
                         ResourcesFn remove, ProcessCommandLineFn commandLine, const std::string& name);
    bool isLoaded() const { return m_handle != nullptr || m_linked; }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }
    const std::string& missingGlobals() const { return m_missingGlobals; }

    InitializeFn initialize = nullptr;
    ProcessMessageFn processMessage = nullptr;
    FinalizeFn finalize = nullptr;
    ResourcesFn applyResourcesToProcess = nullptr;
    ResourcesFn removeResourcesFromProcess = nullptr;
    ProcessCommandLineFn processCommandLine = nullptr;

    // Addresses of the exported globals (kLogMessageFnPtr, kModuleName, fontManager).
    void* logMessageFnPtr = nullptr;
    void* moduleName = nullptr;
    void* fontManager = nullptr;

private:
    void* m_handle = nullptr;
    bool m_linked = false;
    std::string m_path;
    std::string m_error;
    std::string m_missingGlobals;
};

} // namespace k3host
