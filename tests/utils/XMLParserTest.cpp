/*
 * Exercises the parser through its public calls: reading text and files, queries, node handles,
 * building, serialising and moving nodes, and the routing of log lines. The fixture installs
 * recordLog before a test and takes it out afterwards, so a failure can be checked both by the
 * return value and by the lines gathered in g_log. Tests clear g_log between steps, since
 * formats() returns whatever has arrived since the last clear. Output arguments are often preset
 * to a marker such as "keep" to show whether a failed call left them alone. Tables of cases use a
 * new parser per case, because a parser takes one document only.
 */
#include "utils/XMLParser.h"

#include "utils/BrennLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using BrennUtils::XMLParser;

namespace {

// Format and finished text are kept apart: tests compare the format where the details vary, and
// the text where the inserted values matter.
struct LogLine {
    int level;
    std::string module, category, format, text;
};
// A plain global without a lock, which is enough because the tests here call the parser from a
// single thread.
std::vector<LogLine> g_log;

// Called through the void* given to SetLogger, so the parameter list has to match the library's by
// hand. The module and category become std::string and must not be null.
void recordLog(int level, const char* module, const char* category, const char*, const char*,
               const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_log.push_back({level, module, category, format, text});
}

// Keeps the raw format with its component and ignores the arguments, so an entry reads "XMLParser:
// XML Not initialized". It is handed to a parser directly, in contrast to recordLog.
struct RecordingLogger : BrennUtils::IUtilsLogger {
    std::vector<std::string> formats;
    void log(int, const char*, const char* component, const char* format, ...) override {
        formats.push_back(std::string(component) + ": " + format);
    }
};

struct XMLParserTest : ::testing::Test {
    void SetUp() override {
        g_log.clear();
        BrennUtils::SetLogger(reinterpret_cast<void*>(&recordLog), nullptr);
    }
    // Takes the function out again so that nothing logged after the test reaches g_log.
    void TearDown() override { BrennUtils::SetLogger(nullptr, nullptr); }

    // Reduces the log to level and format, as in "20 XML Not initialized", so one comparison
    // checks number, order and severity of the lines without depending on inserted values.
    static std::vector<std::string> formats() {
        std::vector<std::string> out;
        for (const auto& line : g_log) {
            out.push_back(std::to_string(line.level) + " " + line.format);
        }
        return out;
    }

    // Ignores the call's result: "<untouched>" comes back when nothing was found, and an empty
    // string when the node is there but has no text.
    static std::string text(XMLParser& parser, const std::string& query) {
        std::string out = "<untouched>";
        parser.stringValueForXQuery(query, out);
        return out;
    }

    // Parses text into a fresh parser and serialises it again.
    static std::string roundTrip(const std::string& xml) {
        XMLParser parser;
        std::string out;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns a string.
        EXPECT_TRUE(parser.initWithXMLString(xml)) << xml;
        EXPECT_TRUE(parser.getXMLString(out));
        return out;
    }

    // A folder of its own for a test that needs files. The destructor removes it with its
    // contents, also when a fatal assertion leaves the test early.
    struct TempDir {
        std::filesystem::path path;
        TempDir() {
            std::string pattern = (std::filesystem::temp_directory_path() / "xmlparser.XXXXXX").string();
            // mkdtemp writes the chosen name over the X characters in place, so it needs the
            // string's own writable buffer.
            path = mkdtemp(pattern.data());
        }
        ~TempDir() { std::filesystem::remove_all(path); }
    };
};

// A failed parse leaves the parser empty and open for another try; a successful one closes it for
// good.
TEST_F(XMLParserTest, InitialisesOnceAndOnlyFromWellFormedText) {
    XMLParser parser;
    EXPECT_FALSE(parser.isInitialized());
    EXPECT_FALSE(parser.initWithXMLString(""));
    EXPECT_FALSE(parser.initWithXMLString("<a>"));
    EXPECT_FALSE(parser.initWithXMLString("<a><b></a>"));
    EXPECT_FALSE(parser.initWithXMLString("<p:a/>"));  // undeclared prefix is an error too
    EXPECT_FALSE(parser.isInitialized());
    // One line for each of the four refusals, the empty text included.
    ASSERT_EQ(g_log.size(), 4u);
    for (const auto& line : g_log) {
        EXPECT_EQ(line.level, 20);
        EXPECT_EQ(line.format, "Error in initWithXMLString, error description - %s");
        // The text must be longer than the bare prefix, which proves that a description was filled
        // in without tying the test to its wording.
        EXPECT_NE(line.text, "Error in initWithXMLString, error description - ");
    }

    // The same parser that refused four texts now takes a good one, then turns down "<b/>" and
    // keeps answering from the first document.
    g_log.clear();
    EXPECT_TRUE(parser.initWithXMLString("<a><v>1</v></a>"));
    EXPECT_FALSE(parser.isInvalidAccess());
    EXPECT_FALSE(parser.initWithXMLString("<b/>"));
    EXPECT_EQ(formats(), std::vector<std::string>{
                             "40 Error Description : XML is already initialized, tring to initilize again."});
    EXPECT_EQ(text(parser, "/a/v"), "1");
}

TEST_F(XMLParserTest, WithoutDocumentOutputsStayUntouched) {
    XMLParser parser;
    std::string out = "keep";
    // A marker that is only compared, never followed: an unchanged 0x1 proves that getRootNode did
    // not write to its output.
    ODNode node = reinterpret_cast<ODNode>(0x1);
    EXPECT_FALSE(parser.stringValueForXQuery("//a", out));
    EXPECT_EQ(out, "keep");
    // Two lines for one call: first the general check for a document, then the query method with
    // the query it was given.
    EXPECT_EQ(formats(), (std::vector<std::string>{"20 XML Not initialized",
                                                   "20 Error in stringValueForXQuery for query - %s"}));
    EXPECT_EQ(g_log.back().text, "Error in stringValueForXQuery for query - //a");

    // The count is the exception among the outputs: it is set to 0 on failure, so a caller's loop
    // over it does nothing.
    int count = 7;
    EXPECT_EQ(parser.getNodeListForXQuery("//a", &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(parser.getRootNode(node));
    EXPECT_EQ(node, reinterpret_cast<ODNode>(0x1));
    EXPECT_FALSE(parser.getXMLString(out));
    EXPECT_EQ(out, "keep");
    EXPECT_TRUE(parser.isInvalidAccess());
    EXPECT_FALSE(parser.writeXMLToFilePathInUTF8("/nonexistent/x.xml"));
}

TEST_F(XMLParserTest, QueryForms) {
    struct Case {
        const char* xml;
        const char* query;
        const char* expected;  // nullptr: no match
    };
    // The first row shows two rules: of several matches the first one counts, and its text
    // includes that of nested elements, so x and y give "xy". An empty element is a match with an
    // empty value, while a position past the end, such as l[3] of two, is no match. A blank after
    // the query does no harm.
    const Case cases[] = {
        {"<r><a>x<b>y</b></a><a>z</a></r>", "//a", "xy"},
        {"<r><a/></r>", "//a", ""},
        {"<r><l><f>a</f></l><l><f>b</f></l></r>", "//r/l[2]/f", "b"},
        {"<r><l><f>a</f></l><l><f>b</f></l></r>", "//r/l[3]/f", nullptr},
        {"<r><e><name>a</name><type>c</type></e><e><name>a</name><type>b</type><v>2</v></e></r>",
         "//e[name='a'][type='b']/v", "2"},
        {"<r><e><relationship>PanelOf</relationship><n>p</n></e></r>",
         "//r/e[relationship='PanelOf']/n", "p"},
        {"<feature-response><feature-entry>on</feature-entry></feature-response>",
         "//feature-response/feature-entry", "on"},
        {"<AlertData><alertText>hi</alertText></AlertData>", "/AlertData/alertText", "hi"},
        {"<r><password>s</password></r>", "//password ", "s"},
        {"<r><a>x &amp; y</a></r>", "/r/a", "x & y"},
        {"<r><a>1</a></r>", "/a", nullptr},
    };
    for (const auto& c : cases) {
        XMLParser parser;
        ASSERT_TRUE(parser.initWithXMLString(c.xml)) << c.xml;
        std::string out = "<untouched>";
        bool found = parser.stringValueForXQuery(c.query, out);
        EXPECT_EQ(found, c.expected != nullptr) << c.query;
        // On a miss the output has to keep its old value, so the marker is the expected result
        // there.
        EXPECT_EQ(out, c.expected ? c.expected : "<untouched>") << c.query;
        EXPECT_EQ(parser.nodeExistsXQuery(c.query), c.expected != nullptr) << c.query;
    }
}

TEST_F(XMLParserTest, NodeListsAndTheirErrors) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString("<r><k>1</k><k>2</k><k/></r>"));
    int count = -1;
    ODNodeList list = parser.getNodeListForXQuery("//k", &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 3);
    std::string out;
    // List indexes start at 0, unlike XPath positions: index 1 is the second element, with the
    // value "2".
    EXPECT_TRUE(parser.getNodeValueAtIndexFromNodeList(list, 1, out));
    EXPECT_EQ(out, "2");
    // The third element is empty but still counts as a node, so its handle is not null.
    EXPECT_NE(parser.getNodeAtIndexFromNodeList(list, 2), nullptr);

    // Three elements make 0 to 2 the valid indexes; 3 is the first one past the end. A null list
    // has a message of its own.
    g_log.clear();
    EXPECT_EQ(parser.getNodeAtIndexFromNodeList(list, 3), nullptr);
    EXPECT_EQ(parser.getNodeAtIndexFromNodeList(list, -1), nullptr);
    EXPECT_EQ(parser.getNodeAtIndexFromNodeList(nullptr, 0), nullptr);
    EXPECT_EQ(formats(), (std::vector<std::string>{
                             "20 Error in getNodeAtIndexFromNodeList, invalid index - %d ",
                             "20 Error in getNodeAtIndexFromNodeList, invalid index - %d ",
                             "20 Error in getNodeAtIndexFromNodeList, ODNodeList is NULL"}));
    EXPECT_EQ(g_log[1].text, "Error in getNodeAtIndexFromNodeList, invalid index - -1 ");

    // Finding nothing is a normal answer: null and a count of 0, with no log line. Only the
    // malformed query below is logged.
    g_log.clear();
    count = 5;
    EXPECT_EQ(parser.getNodeListForXQuery("//missing", &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(g_log.empty());

    EXPECT_EQ(parser.getNodeListForXQuery("//k[", &count), nullptr);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].format, "Node Not found in getNodeListForXQuery for query - %s - err( %s )");
    // Checks up to the opening bracket only, because the rest is the XML library's own wording.
    EXPECT_NE(g_log[0].text.find("//k[ - err( "), std::string::npos);

    // Results are appended, so "first" stays in front. The count gives what this query found, 3,
    // and not the vector's size, 4.
    std::vector<std::string> texts{"first"};
    EXPECT_TRUE(parser.stringValueListForXQuery("//k", texts, &count));
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "1", "2", ""}));
    EXPECT_EQ(count, 3);
    // The expression is valid but yields a number, and a list of values can be made from nodes
    // only.
    EXPECT_FALSE(parser.stringValueListForXQuery("count(//k)", texts, &count));
}

// Whitespace between elements is dropped on reading, so that child counts and indexes do not
// depend on how a document was indented.
TEST_F(XMLParserTest, LayoutWhitespaceIsNotKept) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString("<r>\n  <a>1</a>\n  <b>2</b>\n  <v> </v>\n</r>"));
    ODNode root = nullptr;
    ASSERT_TRUE(parser.getRootNode(root));
    int count = 0;
    parser.getChildrenNodeList(root, &count);
    // Only a, b and v are left; the four runs of line breaks and blanks around them are gone.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(text(parser, "/r/v"), " ");  // a sole blank is a value

    XMLParser mixed;
    // The comment is not counted among the children, but the text is: <a/> at index 0 and "t" at
    // index 1.
    ASSERT_TRUE(mixed.initWithXMLString("<r><!--c--><a/>t</r>"));
    ASSERT_TRUE(mixed.getRootNode(root));
    ODNodeList children = mixed.getChildrenNodeList(root, &count);
    EXPECT_EQ(count, 2);
    std::string tag;
    EXPECT_TRUE(mixed.getNodeTag(mixed.getNodeAtIndexFromNodeList(children, 0), tag));
    EXPECT_EQ(tag, "a");
    tag = "keep";
    // A text node has no tag, so the call fails and leaves the output as it was.
    EXPECT_FALSE(mixed.getNodeTag(mixed.getNodeAtIndexFromNodeList(children, 1), tag));
    EXPECT_EQ(tag, "keep");

    // Both a null node and a null count pointer give a null list; with a null node the count is
    // still set to 0.
    EXPECT_EQ(mixed.getChildrenNodeList(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mixed.getChildrenNodeList(root, nullptr), nullptr);
}

TEST_F(XMLParserTest, Maps) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString("<r a=\"1\" b=\"x&amp;y\"><k>1</k><k>2</k><j>3</j></r>"));
    ODNode root = nullptr;
    ASSERT_TRUE(parser.getRootNode(root));
    using Map = std::map<std::string, std::string>;
    // With two k children the first value wins, so k maps to "1". The elements are read in
    // document order, but the map sorts them by name.
    EXPECT_EQ(parser.getMapFromNode(root), (Map{{"j", "3"}, {"k", "1"}}));
    EXPECT_EQ(parser.getAttrsMapOfNode(root), (Map{{"a", "1"}, {"b", "x&y"}}));
    // In contrast to getMapFromNode, which lists a node's children, this gives one entry for the
    // node itself.
    EXPECT_EQ(parser.getMapOfNode(parser.getNodeForXQuery("//j")), (Map{{"j", "3"}}));

    XMLParser mixed;
    ASSERT_TRUE(mixed.initWithXMLString("<r>text<k>1</k><!--c--></r>"));
    ASSERT_TRUE(mixed.getRootNode(root));
    // Text and comments between the elements add no entries.
    EXPECT_EQ(mixed.getMapFromNode(root), (Map{{"k", "1"}}));

    g_log.clear();
    EXPECT_TRUE(mixed.getMapFromNode(nullptr).empty());
    EXPECT_EQ(formats(), std::vector<std::string>{"20 getMapFromNode ... node is null"});
}

TEST_F(XMLParserTest, NodeSerialisation) {
    struct Case {
        const char* xml;
        const char* expected;
    };
    // getNodeXMLString gives the inside of a node: its first child that is not a comment, without
    // the surrounding <w>. Markup characters stay escaped and other characters stay UTF-8.
    const Case cases[] = {
        {"<w><!--c--><p><q>1</q></p></w>", "<p><q>1</q></p>"},
        {"<w>a&amp;b</w>", "a&amp;b"},
        {"<w><x>\xc3\xa9</x></w>", "<x>\xc3\xa9</x>"},
    };
    for (const auto& c : cases) {
        XMLParser parser;
        ASSERT_TRUE(parser.initWithXMLString(c.xml));
        ODNode root = nullptr;
        ASSERT_TRUE(parser.getRootNode(root));
        std::string out;
        EXPECT_TRUE(parser.getNodeXMLString(root, out));
        EXPECT_EQ(out, c.expected);
    }

    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString("<w><!--c--></w>"));
    ODNode root = nullptr;
    ASSERT_TRUE(parser.getRootNode(root));
    // With nothing but a comment inside there is no content to give, so the call fails without
    // logging. getNodeFirstChildString does not skip comments and returns it.
    std::string out = "keep";
    g_log.clear();
    EXPECT_FALSE(parser.getNodeXMLString(root, out));
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(parser.getNodeFirstChildString(root, out));
    EXPECT_EQ(out, "<!--c-->");

    // The created element belongs to no tree yet and can already be serialised. getXMLStringOfNode
    // includes the element's own tag, unlike getNodeXMLString.
    ODNode created = nullptr;
    ASSERT_TRUE(parser.createNodeWithNameAndValue("v", "a<b&c", created));
    EXPECT_TRUE(parser.getXMLStringOfNode(created, out));
    EXPECT_EQ(out, "<v>a&lt;b&amp;c</v>");
    // Text is never parsed as markup.
    ASSERT_TRUE(parser.createNodeWithNameAndValue("v", "&amp;", created));
    EXPECT_TRUE(parser.getXMLStringOfNode(created, out));
    EXPECT_EQ(out, "<v>&amp;amp;</v>");
    // A blank is not allowed in an element name, so no element is created.
    EXPECT_FALSE(parser.createNodeWithNameAndValue("bad name", "x", created));
    EXPECT_FALSE(parser.getXMLStringOfNode(nullptr, out));
}

TEST_F(XMLParserTest, PrettyOutputAddsNoWhitespaceInsideText) {
    const std::string xml =
        "<r><a>  padded  </a><m>lead<i>x</i>tail</m><e/><n><o><p>deep</p></o></n><s> </s></r>";
    std::string pretty = roundTrip(xml);
    // The element moves to a line of its own with two blanks of indentation, while the blanks that
    // belong to its text stay as they were.
    EXPECT_NE(pretty.find("\n  <a>  padded  </a>"), std::string::npos) << pretty;
    // An element that mixes text and children must stay on one line, since an added line break
    // would become part of its text.
    EXPECT_NE(pretty.find("<m>lead<i>x</i>tail</m>"), std::string::npos) << pretty;

    // The indented output has to read back to the same values. "deep" lies two levels below n, so
    // indentation kept there would show in the text of n.
    XMLParser again;
    ASSERT_TRUE(again.initWithXMLString(pretty));
    EXPECT_EQ(text(again, "/r/a"), "  padded  ");
    EXPECT_EQ(text(again, "/r/m"), "leadxtail");
    EXPECT_EQ(text(again, "/r/n"), "deep");
    EXPECT_EQ(text(again, "/r/s"), " ");
    // Writing the output once more changes nothing, so repeated reading and saving does not make a
    // document grow.
    EXPECT_EQ(roundTrip(pretty), pretty);
}

TEST_F(XMLParserTest, OutputIsUtf8WhateverTheDeclaration) {
    // Text passed as a string is taken as UTF-8 despite its declaration. Were ISO-8859-1 believed,
    // the two bytes c3 bc would be converted one by one into c3 83 c2 bc.
    std::string pretty = roundTrip("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>Gr\xc3\xbc\xc3\x9f</r>");
    EXPECT_NE(pretty.find("Gr\xc3\xbc\xc3\x9f"), std::string::npos);
    EXPECT_NE(pretty.find("UTF-8"), std::string::npos);

    TempDir dir;
    auto latin1 = dir.path / "latin1.xml";
    // In a file the declaration does count: the single byte fc is read as ISO-8859-1 and comes out
    // as c3 bc. The stream is a temporary, so the file is closed before the parser opens it.
    std::ofstream(latin1) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>Gr\xfc\xdf</r>";
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLPath(latin1.string()));
    EXPECT_EQ(text(parser, "/r"), "Gr\xc3\xbc\xc3\x9f");
    std::string out;
    ASSERT_TRUE(parser.getXMLString(out));
    EXPECT_NE(out.find("Gr\xc3\xbc\xc3\x9f"), std::string::npos);

    auto copy = dir.path / "copy.xml";
    ASSERT_TRUE(parser.writeXMLToFilePathInUTF8(copy.string()));
    XMLParser reread;
    ASSERT_TRUE(reread.initWithXMLPath(copy.string()));
    EXPECT_EQ(text(reread, "/r"), "Gr\xc3\xbc\xc3\x9f");
    // The two entries are latin1.xml and copy.xml; a third would be a leftover of the writing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                            std::filesystem::directory_iterator()),
              2);  // no temporary left behind
    // A missing target folder is not created; the write fails.
    EXPECT_FALSE(parser.writeXMLToFilePathInUTF8((dir.path / "missing" / "x.xml").string()));
}

TEST_F(XMLParserTest, FileErrors) {
    TempDir dir;
    XMLParser parser;
    auto missing = (dir.path / "missing.xml").string();
    EXPECT_FALSE(parser.initWithXMLPath(missing));
    // A file that cannot be read gives two lines, the path first and the reason second. A file
    // that can be read but not parsed has a different first line.
    EXPECT_EQ(formats(), (std::vector<std::string>{
                             "40 ERROR invalid xml file path. Could not read data from path %s",
                             "40 Error Description %s"}));
    EXPECT_EQ(g_log[0].text, "ERROR invalid xml file path. Could not read data from path " + missing);

    g_log.clear();
    auto broken = dir.path / "broken.xml";
    std::ofstream(broken) << "<a>";
    EXPECT_FALSE(parser.initWithXMLPath(broken.string()));
    EXPECT_EQ(formats(), (std::vector<std::string>{"40 Error in initWithXMLPath %s",
                                                   "40 Error Description %s"}));
    // The parser has failed on two files by now and still accepts a good one; after that a further
    // load is refused.
    auto good = dir.path / "good.xml";
    std::ofstream(good) << "<a>1</a>";
    EXPECT_TRUE(parser.initWithXMLPath(good.string()));
    g_log.clear();
    EXPECT_FALSE(parser.initWithXMLPath(good.string()));
    EXPECT_EQ(formats(), std::vector<std::string>{
                             "40 Error Description : XML is already initialized, trying to initilize again."});
}

TEST_F(XMLParserTest, HostileDocumentsAreInert) {
    TempDir dir;
    auto secret = dir.path / "secret.txt";
    std::ofstream(secret) << "SECRET";
    auto external = dir.path / "external.dtd";
    std::ofstream(external) << "<!ENTITY ext 'FROMDTD'>";

    // External entity: never read.
    XMLParser xxe;
    // Written to hold either way: the document may be refused, but if it is accepted, neither the
    // output nor the element's text may hold what the entity points to.
    if (xxe.initWithXMLString("<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret.string() +
                              "\">]><r>&e;</r>")) {
        std::string out;
        ASSERT_TRUE(xxe.getXMLString(out));
        EXPECT_EQ(out.find("SECRET"), std::string::npos);
        EXPECT_EQ(text(xxe, "/r"), "");
    }
    // External DTD: never loaded, so its entity stays undefined.
    XMLParser dtd;
    if (dtd.initWithXMLString("<!DOCTYPE r SYSTEM \"file://" + external.string() +
                              "\"><r>&ext;</r>")) {
        EXPECT_EQ(text(dtd, "/r").find("FROMDTD"), std::string::npos);
    }
    // Entity expansion bomb: refused by the parser's limits, quickly.
    std::string bomb = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    char previous = 'a';
    // Ten entities, b to k, each made of ten references to the one before. A single &k; would thus
    // stand for 10 to the power of 10 copies of a's text, from a document of well under a kilobyte
    // per entity.
    for (char name = 'b'; name <= 'k'; ++name, ++previous) {
        bomb += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i) {
            bomb += std::string("&") + previous + ";";
        }
        bomb += "\">";
    }
    bomb += "]><r>&k;</r>";
    auto start = std::chrono::steady_clock::now();
    XMLParser laughs;
    EXPECT_FALSE(laughs.initWithXMLString(bomb));
    // A refusal that came only after much of the expansion would take longer than this.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Entities declared in a document would expand again on every read of a node's
// text, so any DOCTYPE is refused as malformed text is, with a warning. A
// DOCTYPE is found by the parser's own reading, not by a search of the text.
TEST_F(XMLParserTest, DocumentsWithADoctypeAreRefused) {
    // One 10 KB entity used 4 000 times: 22 KB of text, hundreds of megabytes once read.
    std::string amplified = "<!DOCTYPE r [<!ENTITY e \"" + std::string(10 * 1024, 'x') + "\">]><r>";
    for (int i = 0; i < 4000; ++i) amplified += "&e;";
    amplified += "</r>";
    // The DOCTYPE comes bare, with an external identifier, after a comment, after a byte order
    // mark and after an encoding declaration, so no fixed position in the text can be relied on to
    // find it.
    const std::string refused[] = {
        amplified,
        "<!DOCTYPE r><r/>",
        "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>",
        "<!DOCTYPE r PUBLIC \"-//Orbel//R//EN\" \"r.dtd\"><r/>",
        "<?xml version=\"1.0\"?>\n<!-- first --><!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>",
        "\xef\xbb\xbf<!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>",
    };
    for (const std::string& xml : refused) {
        g_log.clear();
        // The clock covers construction and parsing of each document, so expanding the amplified
        // one before refusing it would show as a failure here.
        auto start = std::chrono::steady_clock::now();
        XMLParser parser;
        EXPECT_FALSE(parser.initWithXMLString(xml)) << xml.substr(0, 80);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_FALSE(parser.isInitialized());
        EXPECT_EQ(formats(), std::vector<std::string>{"40 Error in initWithXMLString, error description - %s"});
        // The check above does not stop the test, so an empty log has to be caught before its
        // first entry is read.
        EXPECT_EQ(g_log.empty() ? "" : g_log[0].text,
                  "Error in initWithXMLString, error description - document holds a DOCTYPE");
        // Refused like malformed text: the parser can still take a good document.
        EXPECT_TRUE(parser.initWithXMLString("<r>1</r>"));
    }

    // The same letters where they declare nothing are ordinary content.
    const char* accepted[][2] = {
        {"<!-- <!DOCTYPE r [<!ENTITY a \"b\">]> --><r>1</r>", "1"},
        {"<r><![CDATA[<!DOCTYPE r [<!ENTITY a \"b\">]>]]></r>", "<!DOCTYPE r [<!ENTITY a \"b\">]>"},
        {"<r a=\"&lt;!DOCTYPE r&gt;\">&lt;!DOCTYPE r&gt;</r>", "<!DOCTYPE r>"},
        {"<?note <!DOCTYPE r?><r>1</r>", "1"},
    };
    // Comments, CDATA, escaped text and processing instructions may hold the same characters; the
    // value must come back unescaped and complete.
    for (const auto& [xml, value] : accepted) {
        XMLParser parser;
        ASSERT_TRUE(parser.initWithXMLString(xml)) << xml;
        EXPECT_EQ(text(parser, "/r"), value);
    }

    // Files the module reads declare no entities either.
    TempDir dir;
    auto file = dir.path / "doctype.xml";
    std::ofstream(file) << "<!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>";
    g_log.clear();
    XMLParser fromFile;
    EXPECT_FALSE(fromFile.initWithXMLPath(file.string()));
    EXPECT_EQ(formats(), (std::vector<std::string>{"40 Error in initWithXMLPath %s",
                                                   "40 Error Description %s"}));
    // For files the reason stands in the second line, after the one that names the failed load.
    EXPECT_EQ(g_log.size() > 1 ? g_log[1].text : "", "Error Description document holds a DOCTYPE");
}

TEST_F(XMLParserTest, BuildingDocuments) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString("<command/>"));
    ODNode root = nullptr;
    ASSERT_TRUE(parser.getRootNode(root));
    ODNode child = nullptr;
    // The fourth argument receives the new element, which the next calls use as their target.
    EXPECT_TRUE(parser.addChildToNode("message", "Ping", root, child));
    EXPECT_TRUE(parser.addAttributeToNode(child, "id", "1"));
    EXPECT_TRUE(parser.addAttributeToNode(child, "id", "2"));  // the first one is kept
    // The children follow the map's key order, not the order written here, so a comes out before
    // b. An empty map is reported as a failure.
    EXPECT_TRUE(parser.addMapToNode(root, {{"b", "2"}, {"a", "1"}}));
    EXPECT_FALSE(parser.addMapToNode(root, {}));
    std::string out;
    ASSERT_TRUE(parser.getXMLStringOfNode(root, out));
    EXPECT_EQ(out, "<command><message id=\"1\">Ping</message><a>1</a><b>2</b></command>");

    g_log.clear();
    // The form that takes a name and a value reports a null node under createNodeWithNameAndValue,
    // so the log does not name the method that was called.
    EXPECT_FALSE(parser.addChildToNode("x", "y", nullptr));
    EXPECT_FALSE(parser.addChildToNode(nullptr, root));
    EXPECT_FALSE(parser.addAttributeToNode(nullptr, "a", "b"));
    EXPECT_FALSE(parser.deleteNode(nullptr));
    EXPECT_EQ(formats(), (std::vector<std::string>{
                             "20 Error in createNodeWithNameAndValue, node is null!",
                             "20 Error in addChildToNode, newNode or node is null!",
                             "20 Error in addAttributeToNode, node is null!",
                             "20 Error in deleteNode, node is null!"}));

    // A node cannot become its own descendant.
    EXPECT_FALSE(parser.addChildToNode(root, child));

    // Removed and replaced nodes keep valid handles.
    ODNode a = parser.getNodeForXQuery("/command/a");
    // Deleting takes the node out of the tree, so queries no longer find it, but the handle can
    // still be read.
    EXPECT_TRUE(parser.deleteNode(a));
    EXPECT_FALSE(parser.nodeExistsXQuery("/command/a"));
    ASSERT_TRUE(parser.getXMLStringOfNode(a, out));
    EXPECT_EQ(out, "<a>1</a>");
    // Without a place for the count no list is returned, so the call is repeated with one.
    ODNodeList texts = parser.getChildrenNodeList(child, nullptr);
    EXPECT_EQ(texts, nullptr);
    int count = 0;
    texts = parser.getChildrenNodeList(child, &count);
    ASSERT_EQ(count, 1);
    // The handle in texts was taken before the change. It still reads "Ping" afterwards, so the
    // old text node was replaced and not overwritten.
    EXPECT_TRUE(parser.setValueForXQuery("/command/message", "Pong"));
    EXPECT_EQ(text(parser, "/command/message"), "Pong");
    ASSERT_TRUE(parser.getXMLStringOfNode(parser.getNodeAtIndexFromNodeList(texts, 0), out));
    EXPECT_EQ(out, "Ping");

    g_log.clear();
    // An empty query is turned down with one line. A query without a match gives two, one from the
    // lookup and one from the setter, which makes three in all.
    EXPECT_FALSE(parser.setValueForXQuery("", "v"));
    EXPECT_FALSE(parser.setValueForXQuery("/none", "v"));
    EXPECT_EQ(formats(), (std::vector<std::string>{
                             "40 setValueForXQuery...invalid arguments",
                             "20 Node count < 0 in getNodeForXQuery for query - %s",
                             "40 setValueForXQuery...no node for XQuery"}));
}

// Built text always parses at the receiver: what XML cannot carry becomes
// U+FFFD, ordinary text stays byte for byte.
TEST_F(XMLParserTest, BuiltTextAlwaysParses) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string value;
        std::string expected;
    };
    // A byte that fits no valid sequence is replaced by itself, so the cut sequence e2 82 gives
    // two marks and the surrogate ed a0 80 gives three. The non-characters are well-formed
    // sequences of three bytes, so six bytes give two marks. The NUL is appended separately
    // because a literal would end there. Tab, LF, CR and 7f are allowed in XML and stay.
    const Case cases[] = {
        {"plain", "Ping", "Ping"},
        {"markup characters", "a<b>&\"c'", "a<b>&\"c'"},
        {"tab, LF and CR", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"multi-byte UTF-8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E \x7F", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E \x7F"},
        {"C0 controls", std::string("a\x01" "b\x1F" "c\x0B", 6) + std::string(1, '\0') + "d", "a" + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
        {"a stray byte", "x\xFFy", "x" + fffd + "y"},
        {"a cut sequence", "euro \xE2\x82", "euro " + fffd + fffd},
        {"an overlong form", "\xC0\xAF", fffd + fffd},
        {"a surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"non-characters", "\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},
    };
    using Build = bool (*)(XMLParser&, const std::string&);
    // One way of putting a value into a document. The lambdas capture nothing, so they convert to
    // the plain function pointer.
    struct Builder {
        const char* name;
        Build build;
        const char* readBack;  // where the receiver finds the value
    };
    const Builder builders[] = {
        {"addChildToNode",
         [](XMLParser& parser, const std::string& value) {
             ODNode root = nullptr;
             return parser.getRootNode(root) && parser.addChildToNode("v", value, root);
         },
         "/command/v"},
        {"createNodeWithNameAndValue",
         [](XMLParser& parser, const std::string& value) {
             ODNode root = nullptr, node = nullptr;
             return parser.getRootNode(root) &&
                    parser.createNodeWithNameAndValue("v", value, node) &&
                    parser.addChildToNode(node, root);
         },
         "/command/v"},
        {"setValueForXQuery",
         [](XMLParser& parser, const std::string& value) {
             // The setter changes only what a query finds, so an element with an old value has to
             // be there first.
             ODNode root = nullptr;
             return parser.getRootNode(root) && parser.addChildToNode("v", "old", root) &&
                    parser.setValueForXQuery("/command/v", value);
         },
         "/command/v"},
        {"addAttributeToNode",
         [](XMLParser& parser, const std::string& value) {
             ODNode root = nullptr;
             return parser.getRootNode(root) && parser.addAttributeToNode(root, "v", value);
         },
         "/command/@v"},
    };
    for (const auto& [builder, build, readBack] : builders) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(builder) + ": " + c.what);
            XMLParser parser;
            ASSERT_TRUE(parser.initWithXMLString("<command/>"));
            // Only lines written while building are to be counted.
            g_log.clear();
            ASSERT_TRUE(build(parser, c.value));
            // One warning per call, however many characters were replaced, and none when the value
            // passes unchanged.
            const bool replaced = c.value != c.expected;
            EXPECT_EQ(g_log.size(), replaced ? 1u : 0u);
            if (replaced && g_log.size() == 1) {
                EXPECT_EQ(g_log[0].level, 40);
                EXPECT_EQ(g_log[0].category, "XMLParser");
                // The warning has to name the method that was called, so that its origin can be
                // found.
                EXPECT_NE(g_log[0].text.find(builder), std::string::npos) << g_log[0].text;
            }
            std::string payload;
            ASSERT_TRUE(parser.getXMLString(payload));
            XMLParser receiver;
            ASSERT_TRUE(receiver.initWithXMLString(payload)) << payload;
            // The test goes by what a receiver reads, not by the bytes sent. A raw CR would be
            // read as LF, and in an attribute a raw tab or LF would turn into a blank, so these
            // come back intact only if written as character references.
            EXPECT_EQ(text(receiver, readBack), c.expected);
        }
    }
}

TEST_F(XMLParserTest, MovedSubtreeOutlivesItsParser) {
    XMLParser target;
    ASSERT_TRUE(target.initWithXMLString("<command><xmlData/></command>"));
    ODNode slot = target.getNodeForXQuery("//xmlData");
    ASSERT_NE(slot, nullptr);
    {
        // Destroyed at the end of this block, while target goes on using the nodes it took over.
        auto source = std::make_unique<XMLParser>();
        ASSERT_TRUE(source->initWithXMLString("<payload kind=\"k\"><item>one</item><item>two</item></payload>"));
        ODNode root = nullptr;
        ASSERT_TRUE(source->getRootNode(root));
        ASSERT_TRUE(target.addChildToNode(root, slot));
        // The marker shows that null was really written: the call succeeds, but the root has moved
        // away, so source has none. Nodes are thus moved and not copied.
        ODNode after = reinterpret_cast<ODNode>(0x1);
        EXPECT_TRUE(source->getRootNode(after));
        EXPECT_EQ(after, nullptr);

        // A created element of another parser moves the same way.
        ODNode extra = nullptr;
        ASSERT_TRUE(source->createNodeWithNameAndValue("extra", "e", extra));
        ASSERT_TRUE(target.addChildToNode(extra, slot));
    }
    // From here on the source parser is gone; the moved elements, text and attributes must all
    // still be readable.
    std::string out;
    ASSERT_TRUE(target.getXMLString(out));
    EXPECT_NE(out.find("<item>two</item>"), std::string::npos);
    EXPECT_NE(out.find("kind=\"k\""), std::string::npos);
    EXPECT_EQ(text(target, "//xmlData/payload/item[2]"), "two");
    EXPECT_EQ(text(target, "//xmlData/extra"), "e");
    // slot now holds payload and extra, but only its first child is given.
    ASSERT_TRUE(target.getNodeXMLString(slot, out));
    EXPECT_EQ(out, "<payload kind=\"k\"><item>one</item><item>two</item></payload>");
}

TEST_F(XMLParserTest, LogRouting) {
    // Declared before the parser, so it is destroyed after it.
    RecordingLogger own;
    XMLParser parser(&own);
    // Called only for the line it logs while there is no document.
    parser.isInvalidAccess();
    EXPECT_EQ(own.formats, std::vector<std::string>{"XMLParser: XML Not initialized"});
    EXPECT_TRUE(g_log.empty());

    XMLParser plain;
    plain.isInvalidAccess();
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].module, "BrennUtils");
    EXPECT_EQ(g_log[0].category, "XMLParser");

    // Without any logger the parser must work as before, both refusing and accepting. The one
    // entry left in g_log is the one from plain.
    BrennUtils::SetLogger(nullptr, nullptr);
    XMLParser silent;
    EXPECT_FALSE(silent.initWithXMLString("<a>"));
    EXPECT_TRUE(silent.initWithXMLString("<a/>"));
    EXPECT_EQ(g_log.size(), 1u);
}

} // namespace
