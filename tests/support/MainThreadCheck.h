// Test binaries run with the window system's main-thread check on (see
// platform/MainThreadCheck.h): a window-system object touched off the main
// thread fails the running test with the check's report.
#pragma once

namespace k3test {

// Turns the check on with the failing handler (done once at load time; a test
// that replaced the handler puts it back with this).
void installMainThreadCheck();

} // namespace k3test
