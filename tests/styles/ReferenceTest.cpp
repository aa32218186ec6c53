/*
 * Loads sheets whose values refer to other keys with "$" and checks what FindKeyInSection returns
 * afterwards. A reference is expected to take the value at the end of its chain, and to keep its
 * own text when the chain ends in a cycle or at a missing key. Other tests load twice into one
 * manager, build chains hundreds of links long, and parse pseudo-random sheets where finishing is
 * the only requirement.
 */
#include "styles/IniStylesManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct References {
    const char* name;
    const char* sheet;
    std::vector<std::pair<std::string, std::string>> expected;  // "[S].key" -> value
};

// "$key" looks in the same section and "$[Section].key" in another one. With A=$B, B=$C, C=red
// both A and B become red. A leading "+" matters by position: A=+$C read directly yields the text
// $C, but once A=$B leads to B=+$C the chain is followed and both end as red. A=$!C yields an
// empty value, not the marker's x.
const References kReferences[] = {
    {"chainResolvesEveryLink", "[S]\nA=$B\nB=$C\nC=red\n",
     {{"[S].A", "red"}, {"[S].B", "red"}, {"[S].C", "red"}}},
    {"chainAgainstKeyOrder", "[S]\nZ=$Y\nY=$X\nX=blue\n",
     {{"[S].Z", "blue"}, {"[S].Y", "blue"}, {"[S].X", "blue"}}},
    {"cycleKeepsTexts", "[S]\nA=$B\nB=$A\n", {{"[S].A", "$B"}, {"[S].B", "$A"}}},
    {"selfReferenceKept", "[S]\nA=$A\n", {{"[S].A", "$A"}}},
    {"cycleBehindChainKept", "[S]\nA=$B\nB=$C\nC=$B\n",
     {{"[S].A", "$B"}, {"[S].B", "$C"}, {"[S].C", "$B"}}},
    {"missingSectionKept", "[S]\nA=$[Missing].x\n", {{"[S].A", "$[Missing].x"}}},
    {"missingKeyKept", "[S]\nA=$Nothing\nB=$A\n", {{"[S].A", "$Nothing"}, {"[S].B", "$A"}}},
    {"dollarAlonePlain", "[S]\nA=$\nB=$A\n", {{"[S].A", "$"}, {"[S].B", "$"}}},
    {"otherSection", "[Base]\nColor=green\n[S]\nA=$[Base].Color\n",
     {{"[S].A", "green"}, {"[Base].Color", "green"}}},
    {"acrossSectionsChain", "[B]\nX=$[C].Y\n[C]\nY=$Z\nZ=7\n[S]\nA=$[B].X\n",
     {{"[S].A", "7"}, {"[B].X", "7"}, {"[C].Y", "7"}}},
    {"dottedKeyInOwnSection", "[Base]\na.b=x\nR=$a.b\n", {{"[Base].R", "x"}}},
    {"firstPieceWithoutBracketIsOwnSection", "[S]\nOther.Color=c\nA=$Other.Color\n",
     {{"[S].A", "c"}}},
    {"markedValueStartsNoChain", "[S]\nA=+$C\nC=red\n", {{"[S].A", "$C"}}},
    {"markedValueFollowedFromChain", "[S]\nA=$B\nB=+$C\nC=red\n",
     {{"[S].A", "red"}, {"[S].B", "red"}}},
    {"markedDollarAloneKept", "[S]\nA=+$\n", {{"[S].A", "+$"}}},
    {"plainDollarInsideText", "[S]\nA=10$\nB=$A\n", {{"[S].A", "10$"}, {"[S].B", "10$"}}},
    {"emptyTargetValue", "[S]\nA=\nB=$A\n", {{"[S].B", ""}}},
    {"referenceToRemovalMarker", "[S]\nC=red\n!C=x\nA=$!C\n", {{"[S].A", ""}}},
};

class ReferenceResolutionTest : public ::testing::TestWithParam<References> {};

TEST_P(ReferenceResolutionTest, ResolvesAsChainsEnd) {
    const References& c = GetParam();
    IniStylesManager styles;
    ASSERT_TRUE(styles.loadStylesFromText(c.sheet));
    for (const auto& [where, expected] : c.expected) {
        // The first dot ends the section name, so a key may itself contain dots.
        size_t dot = where.find('.');
        std::string value;
        ASSERT_TRUE(styles.FindKeyInSection(where.substr(0, dot), where.substr(dot + 1), value))
            << where;
        EXPECT_EQ(value, expected) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Resolution, ReferenceResolutionTest, ::testing::ValuesIn(kReferences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReferenceResolution, EachParseResolvesAgainstWhatIsLoaded) {
    IniStylesManager styles;
    ASSERT_TRUE(styles.loadStylesFromText("[S]\nA=$B\nB=red\nC=$D\n"));
    // Resolved values keep their value; unresolved ones are tried again.
    ASSERT_TRUE(styles.loadStylesFromText("[S]\nB=blue\nD=green\n"));
    std::string value;
    ASSERT_TRUE(styles.FindKeyInSection("[S]", "A", value));
    // A became red in the first load, so the later B=blue does not reach it.
    EXPECT_EQ(value, "red");
    ASSERT_TRUE(styles.FindKeyInSection("[S]", "C", value));
    // D did not exist in the first load, so C still held $D and could be resolved by the second.
    EXPECT_EQ(value, "green");
}

TEST(ReferenceResolution, LongChainsAndManyCyclesFinish) {
    std::string sheet = "[S]\n";
    // The K keys form a chain of 500 links, K0 to K500. The C keys form one ring, since (499 + 1)
    // % 500 leads C499 back to C0.
    for (int i = 0; i < 500; ++i) {
        sheet += "K" + std::to_string(i) + "=$K" + std::to_string(i + 1) + "\n";
        sheet += "C" + std::to_string(i) + "=$C" + std::to_string((i + 1) % 500) + "\n";
    }
    sheet += "K500=end\n";
    IniStylesManager styles;
    ASSERT_TRUE(styles.loadStylesFromText(sheet));
    std::string value;
    ASSERT_TRUE(styles.FindKeyInSection("[S]", "K0", value));
    EXPECT_EQ(value, "end");
    ASSERT_TRUE(styles.FindKeyInSection("[S]", "K250", value));
    EXPECT_EQ(value, "end");
    ASSERT_TRUE(styles.FindKeyInSection("[S]", "C7", value));
    // A member of the ring keeps its own text, here the reference to its successor.
    EXPECT_EQ(value, "$C8");
}

} // namespace

namespace {

// Sheets made of the grammar's own characters: every parse ends, and every
// section's merged view can be taken.
TEST(StyleSheetRobustness, ArbitrarySheetsParseAndMerge) {
    // The newline is listed twice to make line breaks more frequent, so that more lines start with
    // a section or key.
    const std::string alphabet = "[]!$+.=;\n\n\r\t abAB0";
    unsigned state = 12345;
    auto next = [&state] {
        // Unsigned arithmetic wraps around by definition, and the fixed start value gives the same
        // sheets on each run. The shift and mask yield numbers from 0 to 32767.
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string sheet;
        int length = static_cast<int>(next() % 200);
        for (int i = 0; i < length; ++i) sheet += alphabet[next() % alphabet.size()];
        IniStylesManager styles;
        styles.loadStylesFromText(sheet);
        // The second load parses the same text into a manager that already holds its entries. The
        // results are ignored because an arbitrary sheet, possibly empty, may be refused.
        styles.loadStylesFromText(sheet);
        for (const char* name : {"[a", "[a]", "[A]", "[b]", "[$]", "[]"}) {
            KeyValueMap<std::string, std::string> out;
            styles.getMapForSection(name, out);
        }
    }
}

} // namespace
