/*
 * Keeps each log entry in memory and also prints those at or above the set level when a stream is
 * present. Printed text passes through maskSecrets, while the stored entries hold it as given,
 * which is what contains() searches. One mutex covers both the entries and the printing.
 */
#include "host/LogSink.h"

#include "host/SecretMask.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace k3host {
namespace {
struct Named {
    int level;
    const char* name;
};
constexpr Named kLevels[] = {{10, "TRACE"}, {20, "DEBUG"}, {30, "INFO"}, {40, "WARN"}, {50, "ERROR"}};
} // namespace

std::string LogSink::levelName(int level) {
    for (const auto& l : kLevels)
        if (l.level == level) return l.name;
    // A level between the named ones prints as its number, such as "25".
    return std::to_string(level);
}

// Accepts a level name in either case or plain digits: "warn" gives 40 and "35" gives 35. Empty
// text, "-5" or "x1" return false and leave level untouched.
bool LogSink::parseLevel(const std::string& text, int& level) {
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const auto& l : kLevels) {
        if (upper == l.name) {
            level = l.level;
            return true;
        }
    }
    if (upper.empty() || !std::all_of(upper.begin(), upper.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    level = std::atoi(upper.c_str());
    return true;
}

// Printing happens under the lock, so lines from different threads do not mix.
void LogSink::write(int level, const std::string& module, const std::string& category, const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back({level, module, category, text});
    if (m_stream && level >= m_level) {
        std::fprintf(m_stream, "%s %s %s: %s\n", levelName(level).c_str(), module.c_str(), category.c_str(),
                     maskSecrets(text).c_str());
        // Flushed per line, so the output is not left in the buffer if the program dies.
        std::fflush(m_stream);
    }
}

std::vector<LogEntry> LogSink::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

bool LogSink::contains(const std::string& text) const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const LogEntry& e) { return e.text.find(text) != std::string::npos; });
}

void LogSink::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

// Reads and empties in one locked step; entries() followed by clear() could lose an entry written
// in between.
std::vector<LogEntry> LogSink::take() {
    std::vector<LogEntry> taken;
    std::lock_guard lock(m_mutex);
    taken.swap(m_entries);
    return taken;
}

} // namespace k3host
