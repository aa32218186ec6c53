/*
 * Runs the host boundary's command line parsing with a recording logger installed and checks the
 * return value and the logged lines. A malformed argument and an empty argument list are both
 * logged at level 50, yet the call still returns 0, so the log is where a bad command line shows.
 */
#include "core/HostBoundary.h"
#include "utils/BrennLog.h"

#include "utils/RecordingLogger.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessCommandLineTest, ParsesTheArgumentsAndAnswersZero) {
    testsupport::RecordingLogger logger;
    BrennUtils::SetLogger(nullptr, &logger);
    std::string program = "host", good = "--mode=fast", bad = "mode";
    char* argv[] = {program.data(), good.data(), bad.data()};
    EXPECT_EQ(HostBoundary::processCommandLine(3, argv), 0);
    EXPECT_EQ(HostBoundary::processCommandLine(0, nullptr), 0);
    // The logger is a local object, so it is unregistered before it goes out of scope.
    BrennUtils::SetLogger(nullptr, nullptr);
    EXPECT_TRUE(logger.has("30 CommandLineParser: Parsing the command line provided. Number of command line "
                           "arguments is 3"));
    EXPECT_TRUE(logger.has("20 CommandLineParser: Argument specified is --mode=fast"));
    EXPECT_TRUE(logger.has("50 CommandLineParser: The argument does not contain any \"=\""));
    EXPECT_TRUE(logger.has("50 CommandLineParser: Argument count is zero. There should be at least one i.e. name "
                           "of application."));
}

} // namespace
