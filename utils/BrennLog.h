// The utility library's log hook: every component of BrennUtils writes its
// messages through brennLog(), which hands them, unformatted, to exactly one
// receiver: the caller's own logger object, else the host's log function,
// else the global logger object, else nobody. The host's function is called
// only while the calling thread may call the host (HostCallGate.h).
#pragma once

#include "utils/HostCallGate.h"

#include <atomic>

namespace BrennUtils {

// The host's printf-style log function:
// (level, module, category, "", "", format, arguments...).
using LogMessageFn = void (*)(int level, const char* module, const char* category,
                              const char* reserved1, const char* reserved2,
                              const char* format, ...);

class IUtilsLogger {
public:
    virtual ~IUtilsLogger() = default;
    virtual void log(int level, const char* reserved, const char* component,
                     const char* format, ...) = 0;
};

extern LogMessageFn brennUtilsLogMessageFnPtr;
extern IUtilsLogger* brennUtilsLogger;

// Stores both pointers (either may be null); always true. Threads may log
// meanwhile: both are read and written atomically.
bool SetLogger(void* logFunction, void* loggerObject);

enum LogLevel { kLogTrace = 10, kLogDebug = 20, kLogInfo = 30, kLogWarning = 40, kLogError = 50 };

template <class... Args>
void brennLog(IUtilsLogger* own, int level, const char* component, const char* format,
              Args... args) {
    if (own) {
        own->log(level, "", component, format, args...);
        return;
    }
    HostCallGate::Call call;
    if (LogMessageFn host = std::atomic_ref(brennUtilsLogMessageFnPtr).load()) {
        if (call) host(level, "BrennUtils", component, "", "", format, args...);
    } else if (IUtilsLogger* global = std::atomic_ref(brennUtilsLogger).load()) {
        global->log(level, "", component, format, args...);
    }
}

} // namespace BrennUtils
