#include "utils/BrennLog.h"

namespace BrennUtils {

LogMessageFn brennUtilsLogMessageFnPtr = nullptr;
IUtilsLogger* brennUtilsLogger = nullptr;

bool SetLogger(void* logFunction, void* loggerObject) {
    brennUtilsLogMessageFnPtr = reinterpret_cast<LogMessageFn>(logFunction);
    brennUtilsLogger = static_cast<IUtilsLogger*>(loggerObject);
    return true;
}

} // namespace BrennUtils
