// Window-system objects belong to the main thread: the thread bound to
// RunLoop::main(). With the check on, an object that is created, destroyed,
// read or changed on another thread while a main thread is bound is reported
// as "window-system object NSWindow 0x… touched off the main thread (in …)".
// Test binaries turn it on with a handler that fails the running test; without
// a handler the report goes to standard error and the process aborts. Off (the
// default), the check costs one relaxed load.
#pragma once

#include <functional>
#include <string>

namespace k3platform {

using MainThreadViolationHandler = std::function<void(const std::string& report)>;

void setMainThreadCheck(bool on, MainThreadViolationHandler handler = nullptr);
bool mainThreadCheckEnabled();

// A main thread is bound and this is another one. Objects ask before they
// name themselves, so that a touch on the main thread allocates nothing.
bool offTheMainThread();

// The check itself; `where` names the operation (a function name).
void checkMainThread(const std::string& className, const void* object, const char* where);

} // namespace k3platform
