// Clears the locale variables for a test's scope and restores them afterwards.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Keeps for each name whether it was set as well as its text, so that a variable set to "" comes
// back empty instead of unset. The environment belongs to the whole process, so other threads
// should not use it meanwhile.
class ScopedLocaleVariables {
public:
    ScopedLocaleVariables() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(value != nullptr, value ? value : "");
            ::unsetenv(name);
        }
    }
    ~ScopedLocaleVariables() {
        // m_saved was filled in the order of kNames, so one index serves both.
        for (std::size_t i = 0; i < m_saved.size(); ++i) {
            if (m_saved[i].first)
                ::setenv(kNames[i], m_saved[i].second.c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
    }
    // A copy would restore the variables a second time.
    ScopedLocaleVariables(const ScopedLocaleVariables&) = delete;
    ScopedLocaleVariables& operator=(const ScopedLocaleVariables&) = delete;

    static void clear() {
        for (const char* name : kNames) ::unsetenv(name);
    }

private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "LC_CTYPE"};
    std::vector<std::pair<bool, std::string>> m_saved;
};

} // namespace testsupport
