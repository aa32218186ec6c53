/*
 * Loads style sheets from disk and checks how a main file, the overlay for the locale and a custom
 * font face from an XML file combine. The order of calls matters: the font face affects only lines
 * read after it was set, and the main file's references are resolved before the overlay is merged
 * in. Most tests write their own small files below the fixture's root folder. The tests at the end
 * load the sheet that ships with the program.
 */
#include "styles/FileStreamReader.h"
#include "styles/IniStylesManager.h"
#include "StyleSheetFixture.h"

#include <string>

namespace {

std::string valueOf(IStylesManager& styles, const std::string& section, const std::string& key) {
    std::string value = "<none>";
    styles.FindKeyInSection(section, key, value);
    return value;
}

class StyleLoadingTest : public StyleFilesTest {};

TEST_F(StyleLoadingTest, ReaderHandsOutLinesAndTellsEmptyFiles) {
    FileStreamReader reader;
    EXPECT_FALSE(reader.initFileReader(""));
    EXPECT_FALSE(reader.initFileReader((root / "missing.ini").string()));
    ASSERT_TRUE(reader.initFileReader(write("a.ini", "one\r\n\ntwo")));
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    // The reader splits at the newline only and hands the carriage return on. Removing it is left
    // to the sheet parser, which trims keys and values.
    EXPECT_EQ(line, "one\r");
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "two");
    EXPECT_FALSE(reader.ReadLine(line));
    // The end of the file leaves the caller's string as it was, so only the return value tells
    // that there was no further line.
    EXPECT_EQ(line, "two");

    FileStreamReader empty;
    // Opening an empty file succeeds. That there is nothing to read shows only in checkIfValid,
    // and processStream reports it as a failure.
    EXPECT_TRUE(empty.initFileReader(write("empty.ini", "")));
    EXPECT_FALSE(empty.checkIfValid());
    IniStylesManager styles;
    EXPECT_FALSE(styles.processStream(empty));
}

TEST_F(StyleLoadingTest, ResultOfMainFileAndOverlay) {
    struct Case {
        const char* name;
        const char* main;     // nullptr: no file
        const char* overlay;  // nullptr: no file
        bool overlayIsFolder;
        bool expected;
    };
    // Loading succeeds when at least one of the two files has content: an empty main file is made
    // good by its overlay, but two empty files fail. A folder with the overlay's name counts as no
    // overlay.
    const Case cases[] = {
        {"mainOnly", "[A]\nK=1\n", nullptr, false, true},
        {"nothing", nullptr, nullptr, false, false},
        {"emptyMain", "", nullptr, false, false},
        {"overlayOnly", nullptr, "[A]\nK=1\n", false, true},
        {"emptyMainWithOverlay", "", "[A]\nK=1\n", false, true},
        {"emptyMainEmptyOverlay", "", "", false, false},
        {"overlayFolderIgnored", nullptr, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a folder of its own, since a file left by an earlier row would otherwise
        // be picked up by a later one.
        std::filesystem::path folder = root / c.name;
        std::filesystem::create_directories(folder);
        std::string path = (folder / "Styles.ini").string();
        if (c.main) write(std::string(c.name) + "/Styles.ini", c.main);
        if (c.overlay) write(std::string(c.name) + "/Styles.ini.en_US", c.overlay);
        if (c.overlayIsFolder) std::filesystem::create_directories(path + ".en_US");
        IniStylesManager styles;
        EXPECT_EQ(styles.loadStylesFile(path), c.expected);
    }
}

TEST_F(StyleLoadingTest, OverlayAddsReplacesAndRemoves) {
    std::string path = write("Styles.ini",
                             "[Link]\nColor=$Accent\nAccent=orange\nSize=12\nFont=Helvetica\n"
                             "Late=$Missing\n[Gone]\nK=1\n");
    // The value after "!Font=" plays no part in the removal.
    write("Styles.ini.en_US", "[Link]\nAccent=blue\nSize=14\n!Font=x\nMissing=found\nNew=yes\n"
                              "![Gone]\nK=2\n");
    IniStylesManager styles;
    ASSERT_TRUE(styles.loadStylesFile(path));
    EXPECT_EQ(valueOf(styles, "[Link]", "Size"), "14");
    EXPECT_EQ(valueOf(styles, "[Link]", "New"), "yes");
    EXPECT_EQ(valueOf(styles, "[Link]", "Font"), "<none>");
    // The marker stays in the merged data, so a removed key can be told from one that was never
    // there.
    EXPECT_EQ(valueOf(styles, "[Link]", "!Font"), "");
    // Resolved against the main file before the overlay was read.
    EXPECT_EQ(valueOf(styles, "[Link]", "Color"), "orange");
    // Unresolved in the main file, resolved with the overlay's data.
    EXPECT_EQ(valueOf(styles, "[Link]", "Late"), "found");
    // K=2 follows the removal header and is dropped along with the section, rather than starting
    // it anew.
    EXPECT_EQ(valueOf(styles, "[Gone]", "K"), "<none>");
}

TEST_F(StyleLoadingTest, CustomFontFaceForLocale) {
    // The first style with the requested locale decides, even if it has no fontFace, so "Second"
    // and "Never" must not turn up. The style without a locale is never chosen either: an empty
    // request means the OS locale, not a style without one.
    std::string xml = write("StyleCustomization.xml",
                            "<styles>"
                            "<style locale=\"ja_JP\"><fontFace>Hiragino Sans</fontFace></style>"
                            "<style locale=\"ja_JP\"><fontFace>Second</fontFace></style>"
                            "<style locale=\"de_DE\"/>"
                            "<style locale=\"de_DE\"><fontFace>Never</fontFace></style>"
                            "<style><fontFace>NoLocale</fontFace></style>"
                            "<style locale=\"en_US\"><fontFace>Lucida Grande</fontFace></style>"
                            "</styles>");
    const char* sheet = "[A]\nFontFace=Arial\nURLFontFace=Arial\n";
    struct Case {
        const char* locale;
        const char* face;
    };
    const Case cases[] = {
        {"ja_JP", "Hiragino Sans"},
        {"de_DE", "Arial"},  // first match has no fontFace: override off
        {"JA_jp", "Arial"},  // exact, case-sensitive
        {"fr_FR", "Arial"},
        {"", "Lucida Grande"},  // the OS locale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        IniStylesManager styles;
        // True for fr_FR as well, although no style matches it. The result tells whether the file
        // could be read, not whether a face was found.
        EXPECT_TRUE(styles.setStyleCustomizationXMLPath(xml, c.locale));
        ASSERT_TRUE(styles.loadStylesFromText(sheet));
        EXPECT_EQ(valueOf(styles, "[A]", "FontFace"), c.face);
        // The custom face replaces the value of FontFace but not of a key that merely ends in that
        // name.
        EXPECT_EQ(valueOf(styles, "[A]", "URLFontFace"), "Arial");
    }
}

TEST_F(StyleLoadingTest, TheOverlayAndTheFontFaceFollowTheOSLocale) {
    const std::string path = write("Styles.ini", "[A]\nFontFace=Arial\nSize=12\n");
    write("Styles.ini.ja_JP", "[A]\nSize=11\n");
    write("Styles.ini.zh_TW", "[A]\nSize=14\n");
    write("Styles.ini.en_US", "[A]\nSize=13\n");
    const std::string xml = write("StyleCustomization.xml",
                                  "<styles><style locale=\"ja_JP\"><fontFace>Hiragino Sans</fontFace></style>"
                                  "<style locale=\"zh_TW\"><fontFace>PingFang TC</fontFace></style>"
                                  "<style locale=\"en_US\"><fontFace>Lucida Grande</fontFace></style></styles>");
    struct Case {
        const char* variable;  // nullptr: none set
        const char* value;
        const char* size;
        const char* face;
    };
    // The size shows which overlay was read and the face which style matched. "zh-hk:en" is a
    // list; its first entry decides and leads to zh_TW. The de_DE row differs from "C": its locale
    // is valid, so the missing files are not made up for by en_US and the main file's 12 and Arial
    // remain.
    const Case cases[] = {
        {"LANG", "ja_JP.UTF-8", "11", "Hiragino Sans"},
        {"LANGUAGE", "zh-hk:en", "14", "PingFang TC"},
        {"LANG", "de_DE.UTF-8", "12", "Arial"},  // no overlay and no face for de_DE
        {"LANG", "C", "13", "Lucida Grande"},     // nothing converts: en_US
        {nullptr, nullptr, "13", "Lucida Grande"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "no locale variables");
        // Variables set with setenv last for the whole process, so a row would otherwise still see
        // those of the rows before it.
        testsupport::ScopedLocaleVariables::clear();
        if (c.variable) ::setenv(c.variable, c.value, 1);
        // A fresh manager is needed for each row, because loaded values add up and a face once set
        // outlives a file without a match. The de_DE row would otherwise show an earlier row's
        // face.
        IniStylesManager styles;
        EXPECT_TRUE(styles.setStyleCustomizationXMLPath(xml, ""));
        ASSERT_TRUE(styles.loadStylesFile(path));
        EXPECT_EQ(valueOf(styles, "[A]", "Size"), c.size);
        EXPECT_EQ(valueOf(styles, "[A]", "FontFace"), c.face);
    }
}

TEST_F(StyleLoadingTest, CustomizationAppliesOnlyToLaterLinesAndSurvivesBadFiles) {
    std::string xml = write("c.xml", "<styles><style locale=\"ja_JP\"><fontFace>Osaka</fontFace>"
                                     "</style></styles>");
    std::string noMatch = write("n.xml", "<styles><style locale=\"xx_XX\"><fontFace>X</fontFace>"
                                         "</style></styles>");
    std::string broken = write("b.xml", "<styles><style locale=");
    IniStylesManager styles;
    // Read before any face is set. Its Arial must still be there at the end, since setting a face
    // does not go back over stored values.
    ASSERT_TRUE(styles.loadStylesFromText("[Before]\nFontFace=Arial\n"));
    EXPECT_TRUE(styles.setStyleCustomizationXMLPath(xml, "ja_JP"));
    // Neither the broken nor the missing file may clear the face that the call before has set.
    EXPECT_FALSE(styles.setStyleCustomizationXMLPath(broken, "ja_JP"));
    EXPECT_FALSE(styles.setStyleCustomizationXMLPath((root / "missing.xml").string(), "ja_JP"));
    // Contrast this with a matching style that has no fontFace, which switches the custom face
    // off.
    EXPECT_TRUE(styles.setStyleCustomizationXMLPath(noMatch, "ja_JP"));  // keeps Osaka
    ASSERT_TRUE(styles.loadStylesFromText("[After]\nFontFace=Arial\n"));
    EXPECT_EQ(valueOf(styles, "[Before]", "FontFace"), "Arial");
    EXPECT_EQ(valueOf(styles, "[After]", "FontFace"), "Osaka");
}

} // namespace

namespace {

// The sheet that ships in the bundle.
std::filesystem::path bundleResources() {
    // Going up three times strips the file name, the styles folder and the tests folder, which
    // leaves the project root. Moving this source file to another depth breaks the path, and if
    // the compiler was given a relative path, the working directory matters as well.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "resources" /
           "bundle";
}

TEST(ShippedStyleSheet, HyperlinkSectionIsCompleteAndResolved) {
    IniStylesManager styles;
    ASSERT_TRUE(styles.loadStylesFile((bundleResources() / "Styles.ini").string()));
    const std::string section = "[HyperLinkTextContactCustomerSupport]";
    for (const char* key : {"FontHeight", "FontFace", "URLFontHeight", "URLFontFace",
                            "TextColorInHEX", "UrlTextColor", "UrlUnderlineColor",
                            "NonUrlTextColor", "NonUrlUnderlineColor", "SetFontUnderLine",
                            "TextAlign"}) {
        SCOPED_TRACE(key);
        std::string value;
        ASSERT_TRUE(styles.FindKeyInSection(section, key, value));
        EXPECT_FALSE(value.empty());
        // A leading "$" would be a reference that found no target. On an empty string value[0] is
        // the terminating null character, so this line is well defined even after the check above
        // has failed.
        EXPECT_NE(value[0], '$');
    }
    std::string value;
    styles.FindKeyInSection(section, "UrlTextColor", value);
    EXPECT_EQ(value, "#FF8000");

    IniStylesManager japanese;
    EXPECT_TRUE(japanese.setStyleCustomizationXMLPath(
        (bundleResources() / "StyleCustomization.xml").string(), "ja_JP"));
    ASSERT_TRUE(japanese.loadStylesFile((bundleResources() / "Styles.ini").string()));
    // The string still holds "#FF8000" from the lookup above. A miss would leave that in place and
    // the comparison below would fail, so the ignored result hides nothing.
    japanese.FindKeyInSection(section, "FontFace", value);
    EXPECT_EQ(value, "Hiragino Sans");
}

TEST(ShippedStyleSheet, AJapaneseSystemGetsTheJapaneseOverlayAndFace) {
    testsupport::ScopedLocaleVariables variables;
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    IniStylesManager styles;
    // An empty locale asks for the OS one, so the LANG value set above selects both the face here
    // and the overlay in the next call. It has to be set before either of them.
    EXPECT_TRUE(styles.setStyleCustomizationXMLPath((bundleResources() / "StyleCustomization.xml").string(), ""));
    ASSERT_TRUE(styles.loadStylesFile((bundleResources() / "Styles.ini").string()));
    const std::string section = "[HyperLinkTextContactCustomerSupport]";
    // Both heights come out as 11 under the Japanese locale, which shows that the overlay reaches
    // the text and the link height alike.
    EXPECT_EQ(valueOf(styles, section, "FontHeight"), "11");
    EXPECT_EQ(valueOf(styles, section, "URLFontHeight"), "11");
    EXPECT_EQ(valueOf(styles, section, "FontFace"), "Hiragino Sans");
}

} // namespace
