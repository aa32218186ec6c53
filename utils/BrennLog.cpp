/*
 * Defines the two process-wide receivers that brennLog() picks from and replaces them with two
 * separate atomic stores, host function first.
 */
#include "utils/BrennLog.h"

#include <atomic>

namespace BrennUtils {

LogMessageFn brennUtilsLogMessageFnPtr = nullptr;
IUtilsLogger* brennUtilsLogger = nullptr;

bool SetLogger(void* logFunction, void* loggerObject) {
    std::atomic_ref(brennUtilsLogMessageFnPtr).store(reinterpret_cast<LogMessageFn>(logFunction));
    std::atomic_ref(brennUtilsLogger).store(static_cast<IUtilsLogger*>(loggerObject));
    return true;
}

} // namespace BrennUtils
