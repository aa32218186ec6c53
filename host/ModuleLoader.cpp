/*
 * Turns a path into a loaded module, filling the public function pointers through dlopen and dlsym
 * or from pointers handed in by the caller. Both routes refuse a second module while isLoaded() is
 * true. load() marks the module as loaded only at its end, so after a failed lookup the public
 * entry points are still unset and another path can be tried.
 */
#include "host/ModuleLoader.h"

#include "host/InstallLayout.h"

#include <dlfcn.h>

#include <filesystem>

namespace k3host {
namespace {
constexpr const char* kLibraryInBundle = "Contents/MacOS/k3containerUI.so";
} // namespace

std::string ModuleLoader::defaultModulePath() {
    return InstallLayout::bundleFolder() + "/" + kLibraryInBundle;
}

std::string ModuleLoader::resolveModulePath(const std::string& path) {
    // An empty path means the default bundle. A path that does not exist is no directory either,
    // so it comes back unchanged and dlopen reports the failure.
    if (path.empty()) return defaultModulePath();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return (std::filesystem::path(path) / kLibraryInBundle).string();
    return path;
}

bool ModuleLoader::useLinkedModule(InitializeFn init, ProcessMessageFn process, FinalizeFn fin, ResourcesFn apply,
                                   ResourcesFn remove, ProcessCommandLineFn commandLine, const std::string& name) {
    if (isLoaded()) {
        m_error = "a module is already loaded from " + m_path;
        return false;
    }
    initialize = init;
    processMessage = process;
    finalize = fin;
    applyResourcesToProcess = apply;
    removeResourcesFromProcess = remove;
    processCommandLine = commandLine;
    m_path = name;
    m_linked = true;
    m_error.clear();
    return true;
}

bool ModuleLoader::load(const std::string& path) {
    if (isLoaded()) {
        m_error = "a module is already loaded from " + m_path;
        return false;
    }
    // Set before the attempt, so after a failure path() and error() name the file that was tried.
    m_path = resolveModulePath(path);
    // dlopen searches the library path for a bare name; a file beside us is meant.
    std::string file = m_path.find('/') == std::string::npos ? "./" + m_path : m_path;
    // RTLD_NOW binds the library's undefined functions here, so a missing one fails this call and
    // not a later call into the module.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        m_error = "cannot load " + m_path + ": " + (why ? why : "unknown error");
        return false;
    }
    struct Entry {
        const char* name;
        void** slot;
    };
    void* fns[6] = {};
    const Entry entries[] = {{"initialize", &fns[0]},
                             {"processMessage", &fns[1]},
                             {"finalize", &fns[2]},
                             {"applyResourcesToProcess", &fns[3]},
                             {"removeResourcesFromProcess", &fns[4]},
                             {"processCommandLine", &fns[5]}};
    // Collected over the whole table, so one error names them together, as in "finalize,
    // processCommandLine".
    std::string missing;
    for (const auto& e : entries) {
        *e.slot = dlsym(handle, e.name);
        if (!*e.slot) missing += std::string(missing.empty() ? "" : ", ") + e.name;
    }
    if (!missing.empty()) {
        m_error = m_path + " does not export " + missing;
        dlclose(handle);
        return false;
    }
    // The index must match the entry's place in the table above: the casts would hide a swapped
    // pair from the compiler.
    initialize = reinterpret_cast<InitializeFn>(fns[0]);
    processMessage = reinterpret_cast<ProcessMessageFn>(fns[1]);
    finalize = reinterpret_cast<FinalizeFn>(fns[2]);
    applyResourcesToProcess = reinterpret_cast<ResourcesFn>(fns[3]);
    removeResourcesFromProcess = reinterpret_cast<ResourcesFn>(fns[4]);
    processCommandLine = reinterpret_cast<ProcessCommandLineFn>(fns[5]);

    // dlsym yields the address of the variable, not its value.
    const Entry globals[] = {{"kLogMessageFnPtr", &logMessageFnPtr},
                             {"kModuleName", &moduleName},
                             {"fontManager", &fontManager}};
    m_missingGlobals.clear();
    for (const auto& g : globals) {
        *g.slot = dlsym(handle, g.name);
        if (!*g.slot) m_missingGlobals += std::string(m_missingGlobals.empty() ? "" : ", ") + g.name;
    }
    m_handle = handle;
    m_error.clear();
    return true;
}

} // namespace k3host
