/*
 * Serialises analytics events and client app descriptors to XML, then parses the result again and
 * compares elements, attributes and text. Comparing the parsed form keeps the tests independent of
 * whitespace and of how characters are escaped. The two helpers read an element's child tags and
 * an event's parameters, both in document order.
 */
#include "core/TRKEvent.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

namespace {

// Element names of the root's children, in order.
std::vector<std::string> childTags(BrennUtils::XMLParser& parser, const std::string& query) {
    std::vector<std::string> tags;
    ODNode node = parser.getNodeForXQuery(query);
    int count = 0;
    ODNodeList children = parser.getChildrenNodeList(node, &count);
    for (int i = 0; i < count; ++i) {
        std::string tag;
        if (parser.getNodeTag(parser.getNodeAtIndexFromNodeList(children, i), tag)) tags.push_back(tag);
    }
    return tags;
}

// Returns a list of pairs and not a map, because an event may hold the same parameter name more
// than once and the order matters.
std::vector<std::pair<std::string, std::string>> params(BrennUtils::XMLParser& parser) {
    std::vector<std::pair<std::string, std::string>> out;
    int count = 0;
    ODNodeList list = parser.getNodeListForXQuery("/event/eventParamData/eventParam", &count);
    for (int i = 0; i < count; ++i) {
        ODNode node = parser.getNodeAtIndexFromNodeList(list, i);
        std::string value;
        parser.getNodeValueAtIndexFromNodeList(list, i, value);
        out.emplace_back(parser.getAttrsMapOfNode(node)["name"], value);
    }
    return out;
}

} // namespace

// The name "b" is added twice and both entries must survive in the order added. Fields left unset
// must produce no element, not an empty one.
TEST(TRKEvent, OnlyFilledOptionalFieldsAppearAndParamsKeepTheirOrder) {
    Analytics::TRKEvent event;
    event.eventCode = "TSRC_DESKTOPAPP_LAUNCH";
    event.eventSubCode = "NULL_SUB_CODE";
    event.blob = "b";
    EXPECT_TRUE(event.addEventAttribute("b", "2"));
    // An empty value is accepted and written, unlike a null one.
    EXPECT_TRUE(event.addEventAttribute("a", ""));
    EXPECT_TRUE(event.addEventAttribute("b", "3"));

    std::string xml;
    ASSERT_TRUE(event.toXMLString(xml));
    BrennUtils::XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(xml));
    EXPECT_EQ(childTags(parser, "/event"),
              (std::vector<std::string>{"eventCode", "eventSubCode", "blob", "eventParamData"}));
    EXPECT_EQ(params(parser), (std::vector<std::pair<std::string, std::string>>{
                                  {"b", "2"}, {"a", ""}, {"b", "3"}}));
}

// eventCode and eventParamData are written even when nothing was filled in, so a reader can rely
// on both.
TEST(TRKEvent, EmptyEventStillHasCodeAndParamData) {
    Analytics::TRKEvent event;
    std::string xml;
    ASSERT_TRUE(event.toXMLString(xml));
    BrennUtils::XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(xml));
    EXPECT_EQ(childTags(parser, "/event"), (std::vector<std::string>{"eventCode", "eventParamData"}));
}

// A null on either side is refused with false, and the parameter list must stay empty, with no
// half-filled entry.
TEST(TRKEvent, NullNameOrValueAddsNothing) {
    Analytics::TRKEvent event;
    EXPECT_FALSE(event.addEventAttribute(nullptr, "v"));
    EXPECT_FALSE(event.addEventAttribute("n", nullptr));
    EXPECT_TRUE(event.params.empty());
}

TEST(TRKEvent, MarkupInValuesIsEscapedAndReadsBack) {
    Analytics::TRKEvent event;
    event.eventCode = "A<&B";
    // Unescaped, this value would close its own element and add a new one to the event. The quote
    // in the name would likewise end the attribute early.
    event.addEventAttribute("x\"<", "</eventParam><evil/>&");
    std::string xml;
    ASSERT_TRUE(event.toXMLString(xml));
    // Checks the raw text first; the parsed values below then show that escaping lost nothing.
    EXPECT_EQ(xml.find("<evil/>"), std::string::npos);
    BrennUtils::XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(xml));
    std::string code;
    ASSERT_TRUE(parser.stringValueForXQuery("/event/eventCode", code));
    EXPECT_EQ(code, "A<&B");
    EXPECT_EQ(params(parser), (std::vector<std::pair<std::string, std::string>>{
                                  {"x\"<", "</eventParam><evil/>&"}}));
}

// Only the version is set, yet all three elements must appear. This differs from the event, which
// leaves out its empty optional fields.
TEST(ClientAppDescriptor, WritesAllThreeFieldsEvenWhenEmpty) {
    Analytics::ClientAppDescriptor descriptor;
    descriptor.clientAppVersion = "1.2";
    std::string xml;
    ASSERT_TRUE(descriptor.toXMLString(xml));
    BrennUtils::XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(xml));
    EXPECT_EQ(childTags(parser, "/ClientAppDescriptor"),
              (std::vector<std::string>{"clientAppName", "clientAppVersion", "trkPrefix"}));
    std::string version;
    parser.stringValueForXQuery("/ClientAppDescriptor/clientAppVersion", version);
    EXPECT_EQ(version, "1.2");
}
