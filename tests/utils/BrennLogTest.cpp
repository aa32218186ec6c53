/*
 * Checks who receives a log line: the logger passed in the call, else the hooked C function, else
 * the hooked logger object, else nobody. Each receiver keeps its own list, so a line delivered
 * twice or to the wrong one shows up.
 */
#include "utils/BrennLog.h"

#include "RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Global because a plain function pointer carries no context; SetUp empties it.
std::vector<std::string> g_lines;

void captureLog(int level, const char* module, const char* category, const char*, const char*,
                const char* format, ...) {
    // vsnprintf cuts longer lines to 255 characters and the terminator.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_lines.push_back(std::to_string(level) + " " + module + " " + category + ": " + text);
}

using testsupport::RecordingLogger;

struct LogHookTest : ::testing::Test {
    void SetUp() override { g_lines.clear(); }
    // Unhooks loggers local to the test body.
    void TearDown() override { BrennUtils::SetLogger(nullptr, nullptr); }
};
} // namespace

TEST_F(LogHookTest, ExactlyOneReceiverInPriorityOrder) {
    RecordingLogger own, global;
    BrennUtils::SetLogger(reinterpret_cast<void*>(&captureLog), &global);

    BrennUtils::brennLog(&own, 20, "XMLParser", "own %d", 1);
    // Both hooks are set here, and the function wins.
    BrennUtils::brennLog(nullptr, 40, "FileUtils", "fn %s", "x");
    BrennUtils::SetLogger(nullptr, &global);
    BrennUtils::brennLog(nullptr, 30, "StringUtils", "global");
    BrennUtils::SetLogger(nullptr, nullptr);
    BrennUtils::brennLog(nullptr, 30, "StringUtils", "dropped");

    EXPECT_EQ(own.lines, std::vector<std::string>{"20 XMLParser: own 1"});
    EXPECT_EQ(g_lines, std::vector<std::string>{"40 BrennUtils FileUtils: fn x"});
    EXPECT_EQ(global.lines, std::vector<std::string>{"30 StringUtils: global"});
}
