/*
 * Drives a hyperlink text field through text, links, styles and clicks, and checks what it shows
 * and who hears of a click. A test sets a plain text first and then turns parts of it into links;
 * a successful link call publishes the text as the shown value and adds records with a range and a
 * rectangle. A mouse press on such a rectangle ends as an opened URL in Workspace, as an event at
 * the recording delegate, or nowhere. Workspace and FontCatalog are shared by the whole process,
 * so the fixture resets them. Style values come from a map or from a parsed sheet.
 */
#include "kit/KORColor.h"
#include "kit/KORHyperlinkTextField.h"
#include "platform/Font.h"
#include "platform/Workspace.h"
#include "styles/IniStylesManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

using namespace k3platform;

namespace {
// A style sheet held in a map: section → key → value.
struct MapStyles : IStylesManager {
    std::map<std::string, std::map<std::string, std::string>> sections;
    // Holds the keys in the order they were requested, including those not found, so a test can
    // prove that a key was never looked up.
    std::vector<std::string> asked;
    bool loadStylesFromStream(std::stringstream&) override { return false; }
    bool loadStylesFile(const std::string&) override { return false; }
    // A missing section or key gives false and leaves the value untouched, so the caller's current
    // setting survives. Section names are matched with their brackets, as in "[Link]".
    bool FindKeyInSection(const std::string& section, const std::string& key, std::string& value) override {
        asked.push_back(key);
        auto s = sections.find(section);
        if (s == sections.end()) return false;
        auto k = s->second.find(key);
        if (k == s->second.end()) return false;
        value = k->second;
        return true;
    }
    bool getMapForSection(const std::string&, KeyValueMap<std::string, std::string>&) const override { return false; }
    bool setStyleCustomizationXMLPath(const std::string&, const std::string&) override { return false; }
    void resolveDependencies() override {}
};

// Keeps a copy of each event map it is given, since the pointer is only lent for the call. It
// answers false unless a test changes that.
struct RecordingDelegate : Object, KORHyperlinkTextFieldProtocol {
    bool answer = false;
    std::vector<std::map<std::string, std::string>> events;
    bool UpdateEventData(std::map<std::string, std::string>* eventMap) override {
        events.push_back(*eventMap);
        return answer;
    }
};

struct HyperlinkTest : ::testing::Test {
    // 200 wide: the title rectangle is 196, the layout's lines 186 (padding 5 each side).
    std::shared_ptr<KORHyperlinkTextField> field = std::make_shared<KORHyperlinkTextField>(makeRect(0, 0, 200, 40));
    // The field gets this object's address in SetUp(), so it has to exist for as long as the field
    // is clicked.
    RecordingDelegate delegate;
    const Font font{"Helvetica", 10};  // 5 points a character, 12 a line

    void SetUp() override {
        // Clears the list of opened URLs, so that a test counts only its own.
        Workspace::reset();
        field->setFont(font);
        field->setHyperlinkDelegate(&delegate);
    }
    void TearDown() override {
        Workspace::reset();
        // One test adds font faces to the shared catalog; this takes them out again for the next.
        FontCatalog::reset();
    }
    // A click on the first character of a link record.
    void clickRecord(size_t i) {
        // A record's rectangle is in layout coordinates, while the mouse event needs field
        // coordinates. One point in from the left edge lies within the first character, which is 5
        // points wide. at() throws if there is no such record, so the test fails there instead of
        // reading past the list.
        const Rect r = field->fieldRectForLayoutRect(field->hyperlinkInfos().at(i).rect);
        field->mouseDown(Event::mouse(EventType::LeftMouseDown, {r.minX() + 1, r.midY()}));
    }
};
} // namespace

TEST_F(HyperlinkTest, StartsWithOrangeAndGreyLinksAndIsNotEditable) {
    EXPECT_FALSE(field->isEditable());
    EXPECT_FALSE(field->isSelectable());
    EXPECT_EQ(field->urlTextColor, Color::orangeColor());
    EXPECT_EQ(field->nonURLUnderlineColor, Color::grayColor());
    // In the alignment table tested further down, 3 means left.
    EXPECT_EQ(field->textAlign, 3);
    EXPECT_TRUE(field->setUnderLine);
    // There is no text until setStringInTempAttributedString() is called, so a link call before it
    // has nothing to mark and returns false.
    EXPECT_FALSE(field->tempAttributedString().has_value());
    EXPECT_FALSE(field->setContextInTempAttributedStringForString("x", std::nullopt, false, std::nullopt, std::nullopt))
        << "no text under construction";
}

TEST_F(HyperlinkTest, AddressLinkIsStyledAtItsFirstOccurrenceAndOpensWhenClicked) {
    field->setStringInTempAttributedString("Help and more Help");
    EXPECT_TRUE(field->setContextInTempAttributedStringForString("Help", std::string("https://example.com/help"), false,
                                                                 std::nullopt, std::nullopt));
    const auto& shown = field->attributedStringValue();
    EXPECT_EQ(shown.attributesAt(0).link, "https://example.com/help");
    EXPECT_EQ(shown.attributesAt(0).foregroundColor, Color::orangeColor());
    EXPECT_EQ(shown.attributesAt(0).underlineStyle, 1);
    EXPECT_EQ(shown.attributesAt(0).underlineColor, Color::orangeColor());
    EXPECT_EQ(shown.attributesAt(0).paragraphStyle->alignment, TextAlignment::Left);
    // The second "Help" starts at offset 14, after "Help and more ".
    EXPECT_FALSE(shown.attributesAt(14).link.has_value()) << "the second occurrence stays plain";
    ASSERT_EQ(field->hyperlinkInfos().size(), 1u);
    const auto& record = field->hyperlinkInfos()[0];
    EXPECT_EQ(record.range, (Range{0, 4}));
    // A context or component ID that isn't given is stored as "XXXX". Such a value counts as none
    // and is left out of the events.
    EXPECT_EQ(record.context, "XXXX");
    EXPECT_EQ(record.componentID, "XXXX");
    // The text starts after the padding of 5, and four characters of 5 points make it 20 wide and
    // one line of 12 high.
    EXPECT_EQ(record.rect, makeRect(5, 0, 20, 12));

    clickRecord(0);
    EXPECT_EQ(Workspace::openedURLs(), (std::vector<std::string>{"https://example.com/help"}));
    EXPECT_TRUE(delegate.events.empty());
    field->mouseDown(Event::mouse(EventType::LeftMouseDown, {190, 39}));  // beyond the text
    EXPECT_EQ(Workspace::openedURLs().size(), 1u);
}

// A link's address reaches the opener only with a scheme the module opens:
// one that begins with "-" would be read as the opener's option.
TEST_F(HyperlinkTest, AddressLinksTheOpenerMustNotTakeAreNotOpened) {
    for (const std::string address : {"--help", "-x", "javascript:alert(1)"}) {
        field->setStringInTempAttributedString("Help");
        // The link call accepts these addresses and makes a record. The refusal comes at the
        // click, so the click is what has to be tested.
        ASSERT_TRUE(field->setContextInTempAttributedStringForString("Help", address, false, std::nullopt, std::nullopt));
        clickRecord(0);
    }
    EXPECT_TRUE(Workspace::openedURLs().empty());
    // A refused address is not turned into an event for the delegate either.
    EXPECT_TRUE(delegate.events.empty());
}

TEST_F(HyperlinkTest, MissingTextChangesNothing) {
    field->setStringInTempAttributedString("Contact us");
    // This is a copy, so a change the failed call made to the field's text would show in the
    // comparison.
    const AttributedString before = *field->tempAttributedString();
    EXPECT_FALSE(field->setContextInTempAttributedStringForString("Help", std::string("https://x"), false, std::nullopt,
                                                                  std::nullopt));
    EXPECT_EQ(*field->tempAttributedString(), before);
    EXPECT_TRUE(field->hyperlinkInfos().empty());
    // The text has 10 characters, so from offset 5 only 5 are left. The range is refused as a
    // whole and not shortened to fit.
    EXPECT_FALSE(field->setContextInTempAttributedStringForRange({5, 50}, std::string("https://x"), false, std::nullopt,
                                                                 std::nullopt))
        << "a range past the text";
}

TEST_F(HyperlinkTest, ExplicitNoneAddressLooksLikeALinkButReportsToTheDelegate) {
    field->setStringInTempAttributedString("Get Help");
    field->setFontUnderLine(false);
    // "XXXX" as the address means no address when it comes to clicks, but the text still gets the
    // link attribute and the orange colour. Underlining was switched off just before and is read
    // by this call, hence style 0.
    field->setContextInTempAttributedStringForString("Get Help", std::string("XXXX"), false, std::string("ERR_CTX"),
                                                     std::nullopt);
    const auto a = field->attributedStringValue().attributesAt(0);
    EXPECT_EQ(a.link, "XXXX");
    EXPECT_EQ(a.foregroundColor, Color::orangeColor());
    EXPECT_EQ(a.underlineStyle, 0);
    clickRecord(0);
    ASSERT_EQ(delegate.events.size(), 1u) << "a delegate answering NO is still called once";
    // The component ID was not given, so the map has no entry for it.
    EXPECT_EQ(delegate.events[0], (std::map<std::string, std::string>{{"event", "click"}, {"context", "ERR_CTX"}}));
    EXPECT_TRUE(Workspace::openedURLs().empty());
}

TEST_F(HyperlinkTest, EventLinkWithoutContextReportsOnlyTheClickAndNobodyWithoutDelegate) {
    field->setStringInTempAttributedString("Details");
    field->setContextInTempAttributedStringForString("Details", std::nullopt, false, std::nullopt, std::string("C1"));
    // Without an address the text takes the grey of event links and carries no link attribute. The
    // click still works because it relies on the record.
    EXPECT_EQ(field->attributedStringValue().attributesAt(0).foregroundColor, Color::grayColor());
    EXPECT_FALSE(field->attributedStringValue().attributesAt(0).link.has_value());
    clickRecord(0);
    ASSERT_EQ(delegate.events.size(), 1u);
    EXPECT_EQ(delegate.events[0], (std::map<std::string, std::string>{{"event", "click"}, {"componentID", "C1"}}));

    field->setHyperlinkDelegate(nullptr);
    // With no delegate the click goes nowhere: the count stays at 1 and no URL is opened instead.
    clickRecord(0);
    EXPECT_EQ(delegate.events.size(), 1u);
    EXPECT_TRUE(Workspace::openedURLs().empty());
}

TEST_F(HyperlinkTest, WrappedLinkHasARecordAndCursorRectPerLineAndEitherLineClicksOnce) {
    // 186 points hold 37 characters a line: "x…x alpha " on the first, "beta" on the second.
    const std::string lead(29, 'x');
    field->setStringInTempAttributedString(lead + " alpha beta");
    field->setContextInTempAttributedStringForString("alpha beta", std::nullopt, false, std::string("ctx"), std::nullopt);
    ASSERT_EQ(field->hyperlinkInfos().size(), 2u);
    // Both records keep the range of the whole link; only their rectangles differ, with the second
    // one line of 12 points lower.
    EXPECT_EQ(field->hyperlinkInfos()[0].range, field->hyperlinkInfos()[1].range);
    EXPECT_EQ(field->hyperlinkInfos()[0].rect.minY(), 0);
    EXPECT_EQ(field->hyperlinkInfos()[1].rect.minY(), 12);
    field->resetCursorRects();
    ASSERT_EQ(field->cursorRects().size(), 2u);
    EXPECT_EQ(field->cursorRects()[0].cursor, "pointingHand");
    EXPECT_EQ(field->cursorRects()[0].rect, field->fieldRectForLayoutRect(field->hyperlinkInfos()[0].rect));
    clickRecord(0);
    clickRecord(1);
    // Had a click also set off the record on the other line, there would be four events.
    EXPECT_EQ(delegate.events.size(), 2u) << "one report per click";
}

TEST_F(HyperlinkTest, FileLinkCarriesAFileURLAndTextAlignFollowsTheTable) {
    struct Case {
        int align;
        TextAlignment expected;
    } cases[] = {{1, TextAlignment::Center}, {2, TextAlignment::Right}, {0, TextAlignment::Left}, {3, TextAlignment::Left}};
    for (const auto& c : cases) {
        // The alignment is read when the link is made, so it is set first. Setting the text again
        // gives each round a fresh start without the previous link.
        field->textAlign = c.align;
        field->setStringInTempAttributedString("Open folder");
        field->setContextInTempAttributedStringForString("folder", std::string("/tmp/My Assets"), true, std::nullopt,
                                                         std::nullopt);
        // Offset 5 is the "f" of "folder", after "Open ".
        const auto a = field->attributedStringValue().attributesAt(5);
        EXPECT_EQ(a.paragraphStyle->alignment, c.expected) << c.align;
        EXPECT_EQ(a.link, Workspace::fileURL("/tmp/My Assets"));
    }
}

TEST_F(HyperlinkTest, AFileLinkOpensAsThePercentEncodedFileURL) {
    // A space becomes %20, "%" becomes %25 and "#" becomes %23; left as it is, "#c" would be read
    // as a fragment and not as part of the file name. A relative path is first made absolute from
    // the current directory.
    struct Case {
        std::string path;
        std::string opened;
    } cases[] = {
        {"/tmp/My Assets", "file:///tmp/My%20Assets"},
        {"/tmp/plain.txt", "file:///tmp/plain.txt"},
        {"/tmp/a%b#c", "file:///tmp/a%25b%23c"},
        {"docs/a b.txt", Workspace::fileURL(std::filesystem::absolute("docs/a b.txt").string())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Empties the list of opened URLs, so that each case can expect exactly one.
        Workspace::reset();
        field->setStringInTempAttributedString("Open folder");
        field->setContextInTempAttributedStringForString("folder", c.path, true, std::nullopt, std::nullopt);
        EXPECT_EQ(field->attributedStringValue().attributesAt(5).link, c.opened);
        clickRecord(0);
        EXPECT_EQ(Workspace::openedURLs(), std::vector<std::string>{c.opened});
        EXPECT_TRUE(delegate.events.empty());
    }
}

TEST_F(HyperlinkTest, AddressThatMakesNoURLGetsNoLinkAndOpensNothing) {
    field->setStringInTempAttributedString("bad link");
    // An address was given, so the text gets the link colour, but no URL can be made from it and
    // the link attribute is left out. A click then does nothing: it isn't passed to the delegate,
    // as a missing address would be.
    field->setContextInTempAttributedStringForString("bad link", std::string("not a url"), false, std::nullopt,
                                                     std::nullopt);
    EXPECT_FALSE(field->attributedStringValue().attributesAt(0).link.has_value());
    EXPECT_EQ(field->attributedStringValue().attributesAt(0).foregroundColor, Color::orangeColor());
    clickRecord(0);
    EXPECT_TRUE(Workspace::openedURLs().empty());
    EXPECT_TRUE(delegate.events.empty());
}

TEST_F(HyperlinkTest, StyleSectionSetsFontsColoursUnderlineAndAlignment) {
    // The faces are made up, so they are added to the catalog before setStyle() asks for fonts by
    // these names.
    FontCatalog::add("Orbel Clean");
    FontCatalog::add("Orbel Bold");
    MapStyles styles;
    // The colours come with and without "#", and both forms are read. A face counts only together
    // with its height, which is why NonURLFontFace has no effect here.
    styles.sections["[Link]"] = {{"FontHeight", "13"},           {"FontFace", "Orbel Clean"},
                                 {"URLFontHeight", "12.5"},      {"URLFontFace", "Orbel Bold"},
                                 {"NonURLFontFace", "Orbel Bold"},  // ignored: no NonURLFontHeight
                                 {"TextColorInHEX", "#101010"},  {"UrlTextColor", "#FF8000"},
                                 {"UrlUnderlineColor", "00FF00"}, {"SetFontUnderLine", "true"},
                                 {"TextAlign", "2"}};
    field->setStringInTempAttributedString("Get Help");
    // The text's font is applied to the text already under construction, so the string is set
    // first. The URL font is only stored for later link calls.
    field->setStyle("[Link]", &styles);
    EXPECT_EQ(field->tempAttributedString()->attributesAt(0).font, (Font{"Orbel Clean", 13}));
    EXPECT_EQ(field->urlFontFace, "Orbel Bold");
    EXPECT_FLOAT_EQ(static_cast<float>(field->urlFontSize), 12.5f);
    EXPECT_FALSE(field->nonURLFontFace.has_value());
    EXPECT_EQ(field->textColor(), KORColor::colorWithHexValue("#101010"));
    EXPECT_EQ(field->urlTextColor, KORColor::colorWithHexValue("#FF8000"));
    EXPECT_EQ(field->urlUnderlineColor, KORColor::colorWithHexValue("00FF00"));
    EXPECT_EQ(field->nonURLTextColor, Color::grayColor()) << "missing keys keep their values";
    EXPECT_FALSE(field->setUnderLine) << "only \"1\" switches underlining on";
    EXPECT_EQ(field->textAlign, 2);
    EXPECT_TRUE(field->needsDisplay());
    field->setContextInTempAttributedStringForString("Help", std::string("https://h"), false, std::nullopt, std::nullopt);
    // The link at offset 4 takes the stored URL font, 12.5 points high, in place of the 13 points
    // of the text around it.
    EXPECT_EQ(field->attributedStringValue().attributesAt(4).font, (Font{"Orbel Bold", 12.5}));
}

TEST_F(HyperlinkTest, SectionWithOnlyAHeightSetsNoFontAndANullManagerChangesNothing) {
    MapStyles styles;
    // Each entry is half of a pair: a height without its face, and a face without its height.
    // Neither is enough to set a font.
    styles.sections["[Link]"] = {{"FontHeight", "20"}, {"URLFontFace", "Helvetica"}};
    field->setStringInTempAttributedString("text");
    field->setStyle("[Link]", &styles);
    EXPECT_FALSE(field->tempAttributedString()->attributesAt(0).font.has_value());
    EXPECT_FALSE(field->urlFontFace.has_value()) << "URLFontFace without URLFontHeight is not read";
    // The count shows that the face isn't even looked up when its height is missing.
    EXPECT_EQ(std::count(styles.asked.begin(), styles.asked.end(), "URLFontFace"), 0);
    // The first setStyle() call may have marked the field for redrawing. Clearing the mark lets
    // the last check show that a null manager doesn't set it.
    field->setNeedsDisplay(false);
    field->setStyle("[Link]", nullptr);
    EXPECT_FALSE(field->needsDisplay());
}

TEST_F(HyperlinkTest, StylesComeFromARealStyleSheet) {
    IniStylesManager sheet;
    ASSERT_TRUE(sheet.loadStylesFromText("[HyperLinkTextContactCustomerSupport]\n"
                                         "FontFace = Helvetica\n"
                                         "FontHeight = 11\n"
                                         "UrlTextColor = #0000FF\n"
                                         "SetFontUnderLine = 1\n"
                                         "TextAlign = 1\n"));
    field->setStringInTempAttributedString("Get Help");
    // Underlining is on by default, so it is switched off first; otherwise the "1" in the sheet
    // would prove nothing.
    field->setFontUnderLine(false);
    field->setStyle("[HyperLinkTextContactCustomerSupport]", &sheet);
    EXPECT_EQ(field->tempAttributedString()->attributesAt(0).font, (Font{"Helvetica", 11}));
    EXPECT_EQ(field->urlTextColor, Color::srgb(0, 0, 1));
    EXPECT_TRUE(field->setUnderLine);
    EXPECT_EQ(field->textAlign, 1);
}

TEST_F(HyperlinkTest, ANewTextDropsTheRecords) {
    field->setStringInTempAttributedString("Help");
    field->setContextInTempAttributedStringForString("Help", std::nullopt, false, std::nullopt, std::nullopt);
    ASSERT_EQ(field->hyperlinkInfos().size(), 1u);
    field->setStringInTempAttributedString("Other");
    // The records go at once, although the shown text is still the old one. Until the next link
    // call, "Help" is on view with nothing to click.
    EXPECT_TRUE(field->hyperlinkInfos().empty());
    EXPECT_EQ(field->attributedStringValue().string(), "Help") << "the shown value changes with the next link call";
}
