// The operating system's log (what NSLog writes): lines the module writes
// there instead of to the host's log. They go to standard error and are kept
// for tests.
#pragma once

#include <string>
#include <vector>

namespace k3platform {

void systemLog(const std::string& line);
std::vector<std::string> systemLogLines();
void clearSystemLog();

} // namespace k3platform
