/*
 * Parses argument lists and checks both what the parser stored and what it logged. Parsed bundles
 * one parser with a recording logger and runs the parse in its constructor, so a test only reads
 * the outcome. Parsing keeps the first value of a key, whereas setValueForArgument replaces it.
 * The XML form is checked by reading it back with XMLParser.
 */
#include "utils/CommandLineParser.h"

#include "RecordingLogger.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

using BrennUtils::CommandLineParser;
using testsupport::RecordingLogger;

namespace {

struct Parsed {
    CommandLineParser parser;
    RecordingLogger logger;
    bool result = false;
    // Takes the strings by value because argv needs writable char pointers. They point into args,
    // so they are valid only during this constructor.
    explicit Parsed(std::vector<std::string> args) {
        // Set before the parse, or its lines would be missed.
        parser.setLogger(&logger);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        result = parser.parseCommandLineArguments(int(argv.size()), argv.data());
    }
};

TEST(CommandLineParserTest, ArgumentsAndTheirMessages) {
    // Each row is one argument after the program name. The split is at the first "=", so "--a=b=c"
    // stores "b=c" under "a". The "-psn_" argument is skipped without a level-50 line, unlike the
    // other rejected forms.
    struct Row {
        std::string argument;
        std::string key, value;  // empty key: skipped
        std::string message;     // the level-50 line, if any
    } rows[] = {
        {"--mode=fast", "mode", "fast", ""},
        {"--a=b=c", "a", "b=c", ""},
        {"-psn_0_1234", "", "", ""},
        {"a=b", "", "", "50 CommandLineParser: The \"--\" is not there for the argument. Every argument should have \"--\""},
        {"--a", "", "", "50 CommandLineParser: The argument does not contain any \"=\""},
        {"--=x", "", "", "50 CommandLineParser: The argument key or value is empty for --=x"},
        {"--k=", "", "", "50 CommandLineParser: The argument key or value is empty for --k="},
    };
    for (const auto& row : rows) {
        Parsed p({"/path/to/app", row.argument});
        // A rejected argument does not fail the parse as a whole.
        EXPECT_TRUE(p.result);
        // The complete log is compared in order, so an extra or missing line fails too. The count
        // of 2 includes the program name.
        std::vector<std::string> expected{
            "30 CommandLineParser: Parsing the command line provided. Number of command line arguments is 2",
            "20 CommandLineParser: First command line argument is /path/to/app, Assuming the first argument to "
            "be executable address ignoring it.",
            "20 CommandLineParser: Argument specified is " + row.argument};
        if (!row.message.empty()) expected.push_back(row.message);
        EXPECT_EQ(p.logger.lines, expected) << row.argument;
        std::string value;
        if (row.key.empty()) {
            EXPECT_EQ(p.parser.getArgumentCount(), 0) << row.argument;
        } else {
            EXPECT_TRUE(p.parser.getValueForArgument(row.key, value));
            EXPECT_EQ(value, row.value);
            EXPECT_TRUE(p.parser.hasArgument(row.key));
            EXPECT_FALSE(p.parser.hasArgument("--" + row.key)) << "keys are kept without the dashes";
        }
    }
}

TEST(CommandLineParserTest, CountsFirstValueWinsAndMerging) {
    // With no arguments at all argv is empty, and the parse fails because not even a program name
    // is there.
    Parsed none({});
    EXPECT_FALSE(none.result);
    EXPECT_TRUE(none.logger.has(
        "50 CommandLineParser: Argument count is zero. There should be at least one i.e. name of application."));
    CommandLineParser nothing;
    // A count of 3 does not help when the array itself is null.
    EXPECT_FALSE(nothing.parseCommandLineArguments(3, nullptr));

    // The program name alone is a valid command line with nothing to store.
    Parsed program({"app"});
    EXPECT_TRUE(program.result);
    EXPECT_EQ(program.parser.getArgumentCount(), 0);

    Parsed twice({"app", "--a=1", "--a=2"});
    std::string value;
    EXPECT_TRUE(twice.parser.getValueForArgument("a", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(twice.logger.has("50 CommandLineParser: The argument a already sepecified"));

    // A second parse adds to the first; held keys keep their values.
    std::string b1 = "app", b2 = "--a=9", b3 = "--b=2";
    char* more[] = {b1.data(), b2.data(), b3.data(), nullptr};
    EXPECT_TRUE(twice.parser.parseCommandLineArguments(4, more)) << "a null entry is skipped";
    // One key from each parse, "a" and "b". The repeated "a" and the null entry add nothing.
    EXPECT_EQ(twice.parser.getArgumentCount(), 2);
    EXPECT_TRUE(twice.parser.getValueForArgument("a", value));
    EXPECT_EQ(value, "1");

    // A failed lookup must leave the output as it was, so callers can preset a default.
    value = "untouched";
    EXPECT_FALSE(twice.parser.getValueForArgument("missing", value));
    EXPECT_EQ(value, "untouched");
}

TEST(CommandLineParserTest, SettingValuesCopiesAndXml) {
    CommandLineParser parser;
    EXPECT_TRUE(parser.setValueForArgument("b", "2"));
    EXPECT_TRUE(parser.setValueForArgument("a", "1"));
    // Refused outright: an empty value neither clears nor removes the key, which still reads "1"
    // below.
    EXPECT_FALSE(parser.setValueForArgument("a", ""));
    EXPECT_FALSE(parser.setValueForArgument("", "x"));
    std::string value;
    parser.getValueForArgument("a", value);
    EXPECT_EQ(value, "1");
    // Setting a held key overwrites it, unlike meeting the key again while parsing.
    EXPECT_TRUE(parser.setValueForArgument("a", "3"));
    parser.getValueForArgument("a", value);
    EXPECT_EQ(value, "3");

    // The copy must carry both entries over.
    CommandLineParser copy(parser);
    EXPECT_EQ(copy.getArgumentCount(), 2);

    std::string xml;
    EXPECT_TRUE(parser.getArgumentsXML(xml));
    BrennUtils::XMLParser document;
    ASSERT_TRUE(document.initWithXMLString(xml)) << xml;
    ODNode root = nullptr;
    ASSERT_TRUE(document.getRootNode(root));
    std::string tag;
    document.getNodeTag(root, tag);
    EXPECT_EQ(tag, "CommandLineArguments");
    int count = 0;
    ODNodeList children = document.getChildrenNodeList(root, &count);
    ASSERT_EQ(count, 2);
    // "b" was set before "a" but comes second here, so the elements follow the order of the keys
    // and not of insertion.
    document.getNodeTag(document.getNodeAtIndexFromNodeList(children, 0), tag);
    EXPECT_EQ(tag, "a");
    document.getNodeTag(document.getNodeAtIndexFromNodeList(children, 1), tag);
    EXPECT_EQ(tag, "b");
    EXPECT_NE(xml.find("<a>3</a>"), std::string::npos) << xml;

    CommandLineParser empty;
    std::string emptyXml;
    // No arguments is not an error: the result is a root element without children.
    EXPECT_TRUE(empty.getArgumentsXML(emptyXml));
    EXPECT_NE(emptyXml.find("<CommandLineArguments/>"), std::string::npos) << emptyXml;
}

} // namespace
