/*
 * Appends each logged line to a list guarded by g_mutex, then prints it to standard error with the
 * lock released; readers get a copy of the list.
 */
#include "platform/SystemLog.h"

#include <cstdio>
#include <mutex>

namespace k3platform {
namespace {
std::mutex g_mutex;
std::vector<std::string>& lines() {
    static auto* v = new std::vector<std::string>;  // outlives objects destroyed during static destruction
    return *v;
}
} // namespace

void systemLog(const std::string& line) {
    {
        std::lock_guard lock(g_mutex);
        lines().push_back(line);
    }
    std::fprintf(stderr, "system: %s\n", line.c_str());
}

std::vector<std::string> systemLogLines() {
    std::lock_guard lock(g_mutex);
    return lines();
}

void clearSystemLog() {
    std::lock_guard lock(g_mutex);
    lines().clear();
}

} // namespace k3platform
