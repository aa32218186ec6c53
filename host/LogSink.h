// Where the module's log lines (and the host's own) end up: written to a stream
// as "LEVEL module category: text" when at or above the chosen level, and kept
// for tests whatever the level.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace k3host {

struct LogEntry {
    int level = 0;
    std::string module;
    std::string category;
    std::string text;
};

class LogSink {
public:
    // "TRACE" (10), "DEBUG" (20), "INFO" (30), "WARN" (40), "ERROR" (50); other levels as numbers.
    static std::string levelName(int level);
    // A level name (any case) or a number; false for anything else.
    static bool parseLevel(const std::string& text, int& level);

    void setLevel(int level) { m_level = level; }
    int level() const { return m_level; }
    // Null stops printing; entries are still kept.
    void setStream(FILE* stream) { m_stream = stream; }

    void write(int level, const std::string& module, const std::string& category, const std::string& text);

    std::vector<LogEntry> entries() const;
    // Whether any kept line contains the text.
    bool contains(const std::string& text) const;
    void clear();
    // The kept lines, emptied in the same step.
    std::vector<LogEntry> take();

private:
    mutable std::mutex m_mutex;
    std::vector<LogEntry> m_entries;
    int m_level = 30;
    FILE* m_stream = stderr;
};

} // namespace k3host
