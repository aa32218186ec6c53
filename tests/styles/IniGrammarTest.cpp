/*
 * Pins down the line grammar of the style sheet parser. Most rules are rows of a table: each row
 * parses a small sheet in a fresh manager and looks up one key in one section. Separate tests
 * cover what a single lookup cannot show: how includes are numbered, what counts as no input, and
 * how repeated parses add up.
 */
#include "styles/IniStylesManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One row of the table. The name becomes part of the test's name, so it must be unique and may
// hold only letters, digits and underscores.
struct Lookup {
    const char* name;
    const char* sheet;
    const char* section;
    const char* key;
    std::optional<std::string> expected;  // nullopt: FindKeyInSection answers false
};

// A section is addressed by its whole header line, brackets included. FontHeight values pass
// through an integer conversion that stops at the first unsuitable character: 12.5 gives 12, and
// $Size gives 0 because the reference is never followed. Removing a key leaves a marker with an
// empty value, but only in a section that already holds something. Includes are stored under
// numbered keys: Base, More, Base become 0, 1 and 2, and removing Base by value takes out 0 and 2
// while More keeps 1.
const Lookup kLookups[] = {
    {"keyBeforeFirstHeaderDropped", "Color=red\n[A]\nSize=1\n", "", "Color", std::nullopt},
    {"keyBeforeFirstHeaderNotInSection", "Color=red\n[A]\nSize=1\n", "[A]", "Color", std::nullopt},
    {"lineWithoutEqualsIgnored", "[A]\nColor\nSize=1\n", "[A]", "Color", std::nullopt},
    {"lineStartingWithEqualsIgnored", "[A]\n=red\nSize=1\n", "[A]", "", std::nullopt},
    {"valueKeepsFurtherEquals", "[A]\nTitle=a=b\n", "[A]", "Title", "a=b"},
    {"keyAndValueTrimmed", "[A]\n \t Accent = #FF8000 \r\n", "[A]", "Accent", "#FF8000"},
    {"lastLineWithoutNewline", "[A]\nColor=red", "[A]", "Color", "red"},
    {"commentSkipped", "[A]\n; Color=red\n#Size=1\n", "[A]", "; Color", std::nullopt},
    {"onlySemicolonComments", "[A]\n#Size=1\n", "[A]", "#Size", "1"},
    {"laterValueReplaces", "[A]\nColor=red\nColor=blue\n", "[A]", "Color", "blue"},
    {"headerIsWholeLine", "[Name] ; note\nColor=red\n", "[Name] ; note", "Color", "red"},
    {"headerWholeLineNotBare", "[Name] ; note\nColor=red\n", "[Name]", "Color", std::nullopt},
    {"headerWholeLineNotName", "[Name] ; note\nColor=red\n", "Name", "Color", std::nullopt},
    {"headerWithoutClosingBracket", "[Name\nColor=red\n", "[Name", "Color", "red"},
    {"reopenedSectionAdds", "[A]\nColor=red\n[B]\nX=1\n[A]\nSize=2\n", "[A]", "Color", "red"},
    {"reopenedSectionAddsNew", "[A]\nColor=red\n[B]\nX=1\n[A]\nSize=2\n", "[A]", "Size", "2"},
    {"fontHeightAtoi", "[A]\nFontHeight=12.5\n", "[A]", "FontHeight", "12"},
    {"fontHeightPrefix", "[A]\nFontHeightSmall=9.9\n", "[A]", "FontHeightSmall", "9"},
    {"fontWidthAtoi", "[A]\nFontWidth= 7px\n", "[A]", "FontWidth", "7"},
    {"fontHeightReferenceBecomesZero", "[A]\nSize=10\nFontHeight=$Size\n", "[A]", "FontHeight", "0"},
    {"fontHeightNegative", "[A]\nFontHeight=-3\n", "[A]", "FontHeight", "-3"},
    {"urlFontHeightKept", "[A]\nURLFontHeight=12.5\n", "[A]", "URLFontHeight", "12.5"},
    {"fontHeightCaseSensitive", "[A]\nfontheight=12.5\n", "[A]", "fontheight", "12.5"},
    {"fontFaceWithoutCustomFace", "[A]\nFontFace=Arial\n", "[A]", "FontFace", "Arial"},
    {"removalErasesAndMarks", "[A]\nColor=red\n!Color=x\n", "[A]", "Color", std::nullopt},
    {"removalMarkerHasEmptyValue", "[A]\nColor=red\n!Color=x\n", "[A]", "!Color", ""},
    {"removalMarkerWithoutKey", "[A]\nSize=1\n!Color=x\n", "[A]", "!Color", ""},
    {"removalDoesNotCreateSection", "[A]\n!Color=x\n", "[A]", "!Color", std::nullopt},
    {"plainLineAfterRemovalCreates", "[A]\n!Color=x\nSize=1\n", "[A]", "Size", "1"},
    {"plainLineAfterRemovalNoMarker", "[A]\n!Color=x\nSize=1\n", "[A]", "!Color", std::nullopt},
    {"removalRestNotTrimmed", "[A]\nColor=red\n! [A]\n", "[A]", "Color", "red"},
    {"removalHeaderDeletes", "[A]\nColor=red\n![A]\nSize=1\n", "[A]", "Color", std::nullopt},
    {"removalHeaderDropsFollowing", "[A]\nColor=red\n![A]\nSize=1\n", "[A]", "Size", std::nullopt},
    {"removalHeaderUntilNextHeader", "[A]\nColor=red\n![A]\nSize=1\n[B]\nX=1\n", "[B]", "X", "1"},
    {"removalHeaderOfMissingActsPlain", "![A]\nColor=red\n", "[A]", "Color", "red"},
    {"reopenAfterRemovalHeader", "[A]\nColor=red\n![A]\n[A]\nSize=1\n", "[A]", "Size", "1"},
    {"includeNumbered", "[A]\n$Include=Base\n$Include=More\n", "[A]", "$Include1", "More"},
    {"includeRemovalByValue", "[A]\n$Include=Base\n$Include=More\n$Include=Base\n!$Include=Base\n",
     "[A]", "$Include0", std::nullopt},
    {"includeRemovalKeepsNumbers", "[A]\n$Include=Base\n$Include=More\n!$Include=Base\n", "[A]",
     "$Include1", "More"},
    {"includeRemovalStoresNoMarker", "[A]\n$Include=Base\n!$Include=Base\n", "[A]", "!$Include",
     std::nullopt},
};

class IniLookupTest : public ::testing::TestWithParam<Lookup> {};

TEST_P(IniLookupTest, FindsWhatTheSheetSays) {
    const Lookup& c = GetParam();
    IniStylesManager styles;
    ASSERT_TRUE(styles.loadStylesFromText(c.sheet));
    // A miss must leave the caller's string alone, and this text makes any write visible.
    std::string value = "untouched";
    bool found = styles.FindKeyInSection(c.section, c.key, value);
    // An expected empty string is a hit: a removal marker is found and has an empty value. Only
    // nullopt stands for a miss.
    if (c.expected) {
        EXPECT_TRUE(found);
        EXPECT_EQ(value, *c.expected);
    } else {
        EXPECT_FALSE(found);
        EXPECT_EQ(value, "untouched");
    }
}

INSTANTIATE_TEST_SUITE_P(Grammar, IniLookupTest, ::testing::ValuesIn(kLookups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniStylesManager, IncludeCounterRunsOnAcrossReopenedSections) {
    IniStylesManager styles;
    // X and V take 0 and 1. The new section [B] starts the count again, but returning to [A] does
    // not, so Z gets 0 and replaces X while V stays.
    ASSERT_TRUE(styles.loadStylesFromText("[A]\n$Include=X\n$Include=V\n[B]\n[A]\n$Include=Z\n"));
    std::string value;
    EXPECT_TRUE(styles.FindKeyInSection("[A]", "$Include0", value));
    EXPECT_EQ(value, "Z");
    EXPECT_TRUE(styles.FindKeyInSection("[A]", "$Include1", value));
    EXPECT_EQ(value, "V");
    EXPECT_FALSE(styles.FindKeyInSection("[B]", "$Include0", value));

    IniStylesManager gap;
    // Here the two includes of [B] use up 0 and 1 before [A] is reopened. Z therefore becomes
    // number 2, and [A] has a gap at 1. Code that walks the includes must not stop at the first
    // missing number.
    ASSERT_TRUE(gap.loadStylesFromText(
        "[A]\n$Include=X\n[B]\n$Include=Y\n$Include=W\n[A]\n$Include=Z\n"));
    EXPECT_TRUE(gap.FindKeyInSection("[A]", "$Include0", value));
    EXPECT_EQ(value, "X");
    EXPECT_FALSE(gap.FindKeyInSection("[A]", "$Include1", value));
    EXPECT_TRUE(gap.FindKeyInSection("[A]", "$Include2", value));
    EXPECT_EQ(value, "Z");
}

TEST(IniStylesManager, EmptyOrFailedInputIsNoParse) {
    IniStylesManager styles;
    EXPECT_FALSE(styles.loadStylesFromText(""));
    std::stringstream empty;
    EXPECT_FALSE(styles.loadStylesFromStream(empty));
    std::string value;
    // The failed parses have left no section behind, and a lookup in the empty manager is a plain
    // miss.
    EXPECT_FALSE(styles.FindKeyInSection("[A]", "Color", value));
    // Text without a single usable line still parses.
    EXPECT_TRUE(styles.loadStylesFromText("; nothing\n\n"));
}

TEST(IniStylesManager, ContentGrowsWithEveryParse) {
    IniStylesManager styles;
    ASSERT_TRUE(styles.loadStylesFromText("[A]\nColor=red\nSize=1\n"));
    // The second parse merges into the first: Color is replaced, Size stays because the new text
    // does not mention it, and [B] is added. A manager meant to hold one sheet alone has to be a
    // new one.
    ASSERT_TRUE(styles.loadStylesFromText("[A]\nColor=blue\n[B]\nX=1\n"));
    std::string value;
    EXPECT_TRUE(styles.FindKeyInSection("[A]", "Color", value));
    EXPECT_EQ(value, "blue");
    EXPECT_TRUE(styles.FindKeyInSection("[A]", "Size", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(styles.FindKeyInSection("[B]", "X", value));
}

} // namespace
