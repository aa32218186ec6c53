/*
 * Appends each line to a process-wide list under one mutex, then hands it to a replaceable sink.
 */
#include "platform/PlatformLog.h"

#include <cstdio>
#include <mutex>

namespace k3platform {
namespace {
struct LogState {
    std::mutex mutex;
    std::vector<std::string> lines;
    PlatformLogSink sink = [](const std::string& line) { std::fprintf(stderr, "platform: %s\n", line.c_str()); };
};
LogState& state() {
    static LogState s;
    return s;
}
} // namespace

void platformLog(const std::string& line) {
    PlatformLogSink sink;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.lines.push_back(line);
        // Copied so that the sink runs with the mutex released; a sink that logs or replaces the
        // sink itself would otherwise lock the non-recursive mutex twice.
        sink = s.sink;
    }
    if (sink) sink(line);
}

PlatformLogSink setPlatformLogSink(PlatformLogSink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::swap(s.sink, sink);
    return sink;
}

std::vector<std::string> platformLogLines() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.lines;
}

void clearPlatformLog() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.lines.clear();
}

} // namespace k3platform
