// A logger object that records each message as "LEVEL component: text".
#pragma once

#include "utils/BrennLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// Tests compare lines as a whole, so order and number of messages count too.
struct RecordingLogger : BrennUtils::IUtilsLogger {
    std::vector<std::string> lines;
    void log(int level, const char*, const char* component, const char* format, ...) override {
        // vsnprintf keeps at most 1023 characters plus the NUL; longer messages are recorded cut.
        char text[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        lines.push_back(std::to_string(level) + " " + component + ": " + text);
    }
    // Needs the whole line, level and component included.
    bool has(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
};

} // namespace testsupport
