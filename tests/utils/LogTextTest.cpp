// Outside text on its way into a log line: nothing in it can end the line.
#include "utils/LogText.h"

#include <gtest/gtest.h>

TEST(LogText, ControlCharactersAndInvalidBytesBecomeEscapesAndEverythingElseStays) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"K3Container_BL", "K3Container_BL"},
        {"", ""},
        {"evil\nERROR k3containerUI forged: line", "evil\\nERROR k3containerUI forged: line"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"Quit\x1b[2J", "Quit\\x1b[2J"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        // C1 controls in UTF-8 (NEL), next to ordinary UTF-8 text that stays byte for byte.
        {"next\xc2\x85line \xc2\xa9 \xe2\x80\x94", "next\\u0085line \xc2\xa9 \xe2\x80\x94"},
        {"back\\slash %s %n", "back\\slash %s %n"},
        // Bytes that are not UTF-8 are written as escapes, so the line keeps its encoding.
        {"sender\xff", "sender\\xff"},
        {"end\xc2", "end\\xc2"},
        {"cut \xe2\x82 off", "cut \\xe2\\x82 off"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"\xf0\x9d\x84\x9e \xf4\x90\x80\x80", "\xf0\x9d\x84\x9e \\xf4\\x90\\x80\\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(logSafe(c.in), c.out) << c.in;
}
