/*
 * Feeds small sheets as text to an IniStylesManager and compares the map read back for one
 * section. getMapForSection is expected to follow include lines and apply "!" removal markers,
 * while getMapForSectionInt reads a single section without following them. Each test builds its
 * own manager, so no sheet carries over between tests.
 */
#include "styles/IniStylesManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Map = KeyValueMap<std::string, std::string>;

// The section is given with its brackets, as the lookups take it. The expected map is compared
// whole, so a leftover include or marker entry fails the case too.
struct Merge {
    const char* name;
    const char* sheet;
    const char* section;
    Map expected;
};

// In the first case Color=red beats the included blue, Font comes from Base, and !Size drops the
// included Size=10. In gapStopsIncludes the late include of [A] is stored as $Include2 with no
// $Include1 before it, so Z is never merged and the entry stays visible.
const Merge kMerges[] = {
    {"ownEntriesWinAndMarkersRemove",
     "[Base]\nColor=blue\nSize=10\nFont=X\n[Main]\nColor=red\n$Include=Base\n!Size=0\n", "[Main]",
     {{"Color", "red"}, {"Font", "X"}}},
    {"lastIncludeBeforeEarlier", "[X]\nK=x\n[Y]\nK=y\n[M]\n$Include=X\n$Include=Y\n", "[M]",
     {{"K", "y"}}},
    {"nestedIncludeDepthFirst",
     "[Deep]\nK=deep\nD=1\n[X]\nK=x\n[Y]\n$Include=Deep\nY=1\n[M]\n$Include=X\n$Include=Y\n", "[M]",
     {{"K", "deep"}, {"D", "1"}, {"Y", "1"}}},
    {"selfIncludeMergedOnce", "[M]\nK=m\n$Include=M\n", "[M]", {{"K", "m"}}},
    {"mutualIncludesFinish", "[A]\nA=1\n$Include=B\n[B]\nB=1\n$Include=A\n", "[A]",
     {{"A", "1"}, {"B", "1"}}},
    {"missingIncludeSkipped", "[M]\nK=m\n$Include=Nowhere\n", "[M]", {{"K", "m"}}},
    {"gapStopsIncludes", "[A]\n$Include=X\n[B]\n$Include=Y\n$Include=W\n[A]\n$Include=Z\n[X]\nK=x\n"
                         "[Z]\nK=z\nZ=1\n",
     "[A]", {{"K", "x"}, {"$Include2", "Z"}}},
    {"markerInIncludeRemovesOwnEntry", "[Base]\nX=1\n!Color=x\n[M]\nColor=red\nSize=1\n$Include=Base\n",
     "[M]", {{"Size", "1"}, {"X", "1"}}},
};

class MergedViewTest : public ::testing::TestWithParam<Merge> {};

TEST_P(MergedViewTest, MergesIncludesAndRemovals) {
    const Merge& c = GetParam();
    IniStylesManager styles;
    ASSERT_TRUE(styles.loadStylesFromText(c.sheet));
    Map out;
    EXPECT_TRUE(styles.getMapForSection(c.section, out));
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(View, MergedViewTest, ::testing::ValuesIn(kMerges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MergedView, EntriesAlreadyInOutWinAndMissingSectionIsFalse) {
    IniStylesManager styles;
    ASSERT_TRUE(styles.loadStylesFromText("[M]\nColor=red\nSize=1\n"));
    Map out{{"Color", "caller"}};
    EXPECT_TRUE(styles.getMapForSection("[M]", out));
    EXPECT_EQ(out, (Map{{"Color", "caller"}, {"Size", "1"}}));

    Map none;
    EXPECT_FALSE(styles.getMapForSection("[Missing]", none));
    EXPECT_TRUE(none.empty());
}

TEST(MergedView, SingleSectionMergeOrCopy) {
    IniStylesManager styles;
    Map out{{"Color", "caller"}, {"Other", "o"}};
    EXPECT_FALSE(styles.getMapForSectionInt("[M]", out, true));
    ASSERT_TRUE(styles.loadStylesFromText("[M]\nColor=red\n$Include=Base\n[Base]\nSize=1\n"));
    EXPECT_FALSE(styles.getMapForSectionInt("[Missing]", out, true));

    Map merged = out;
    EXPECT_TRUE(styles.getMapForSectionInt("[M]", merged, true));
    // Merging keeps the caller's Color and adds what is absent. The include stays an ordinary
    // numbered entry, and Size from [Base] is not pulled in.
    EXPECT_EQ(merged, (Map{{"$Include0", "Base"}, {"Color", "caller"}, {"Other", "o"}}));
    Map copied = out;
    EXPECT_TRUE(styles.getMapForSectionInt("[M]", copied, false));
    // Copying replaces the map: Other is gone and Color is the sheet's.
    EXPECT_EQ(copied, (Map{{"$Include0", "Base"}, {"Color", "red"}}));
}

} // namespace
