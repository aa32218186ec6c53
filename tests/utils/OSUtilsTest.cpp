/*
 * Checks how version text is split into major, minor and patch numbers, and how the current
 * system's version, name and bitness are reported. The current version is read from the global
 * platform settings, which tests change directly, so the fixture resets them after each test.
 */
#include "utils/OSUtils.h"

#include "platform/Settings.h"

#include <gtest/gtest.h>

using namespace BrennUtils::OSUtils;

namespace {

struct OSUtilsTest : ::testing::Test {
    void TearDown() override { k3platform::resetSettings(); }
};

void expectVersion(const OSVersion& v, int64_t major, int64_t minor, int64_t patch, const std::string& what) {
    EXPECT_EQ(v.majorVersion, major) << what;
    EXPECT_EQ(v.minorVersion, minor) << what;
    EXPECT_EQ(v.patchVersion, patch) << what;
}

TEST_F(OSUtilsTest, VersionFromText) {
    // Empty parts are skipped, so "10..5" gives 10, 5, 0. A part without digits counts as 0, a
    // fourth part is ignored, and a number too large for 64 bits stops at INT64_MAX.
    struct Row {
        std::string text;
        int64_t major, minor, patch;
    } rows[] = {
        {"10.11", 10, 11, 0},  {"10.9.5.1", 10, 9, 5}, {"10..5", 10, 5, 0},
        {"", 0, 0, 0},         {" 7.x.-3", 7, 0, -3},  {"99999999999999999999.1", INT64_MAX, 1, 0},
    };
    for (const auto& row : rows) {
        OSVersion v{1, 2, 3};
        EXPECT_TRUE(GetOSVersionFromOSVersionString(row.text, v));
        expectVersion(v, row.major, row.minor, row.patch, row.text);
    }
}

TEST_F(OSUtilsTest, CurrentVersionIsThePlatformSetting) {
    OSVersion v;
    k3platform::settings().systemVersion = "10.15.7";
    EXPECT_TRUE(GetCurrentOSVersion(v));
    expectVersion(v, 10, 15, 7, "default");
    k3platform::settings().systemVersion = "11.0";
    EXPECT_TRUE(GetCurrentOSVersion(v));
    expectVersion(v, 11, 0, 0, "11.0");

    k3platform::settings().systemVersion = "";
    // An empty setting makes the call fail and leaves the caller's numbers alone, whereas parsing
    // empty text succeeds with zeros.
    OSVersion untouched{1, 2, 3};
    EXPECT_FALSE(GetCurrentOSVersion(untouched));
    expectVersion(untouched, 1, 2, 3, "unavailable");
}

TEST_F(OSUtilsTest, NameAndBitness) {
    std::string name;
    EXPECT_TRUE(GetCurrentOSName(OSVersion{10, 11, 6}, name));
    EXPECT_EQ(name, "Mac OS 10.11.6");
    OSBitness bits = k32Bit;
    EXPECT_TRUE(GetCurrentOSBitness(bits));
    EXPECT_EQ(bits, sizeof(void*) == 8 ? k64Bit : k32Bit);
}

} // namespace
