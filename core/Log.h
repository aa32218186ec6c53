// The module's own logging: every line goes to the host's log function as
// (level, "k3containerUI", category, "", "", format, arguments...), and is
// dropped while the host has not registered one (finalize clears it) and on a
// thread of a life that has ended (utils/HostCallGate.h).
#pragma once

#include "core/MessageStruct.h"
#include "utils/HostCallGate.h"

#include <atomic>
#include <string>

#define K3_EXPORT __attribute__((visibility("default")))

extern "C" {
// Exported: the host's log function (set by initialize) and the module name.
extern K3_EXPORT LogMessageFn kLogMessageFnPtr;
extern K3_EXPORT const char* kModuleName;
}

enum K3LogLevel { kK3Trace = 10, kK3Debug = 20, kK3Info = 30, kK3Warning = 40, kK3Error = 50 };

namespace k3log {
// Arguments pass through unformatted; std::string goes as its character data.
template <class T>
inline const T& arg(const T& value) {
    return value;
}
inline const char* arg(const std::string& value) { return value.c_str(); }
} // namespace k3log

// The format must be a literal: payload text is always an argument, never the format.
template <class... Args>
void K3Log(int level, const char* category, const char* format, const Args&... args) {
    BrennUtils::HostCallGate::Call call;
    if (!call) {
        return;
    }
    // Threads log while initialize and finalize set and clear it.
    if (LogMessageFn log = std::atomic_ref(kLogMessageFnPtr).load()) {
        log(level, kModuleName, category, "", "", format, k3log::arg(args)...);
    }
}
