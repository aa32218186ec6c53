/*
 * Checks how a message record moves between its three forms: the C struct exchanged with the host,
 * the record with its own strings, and the command XML. The tests cover defaults, the version rule
 * for the request ID, null strings, ownership after a copy, and reading back XML that the record
 * wrote itself. The queue test at the end checks order, the empty case and the independence of a
 * copy.
 */
#include "core/MessageObject.h"
#include "core/MessageQueue.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A received struct whose strings all point at distinct texts.
struct Wire {
    // Zeroed first, so a field the constructor doesn't set is null or 0 instead of garbage.
    MessageStruct raw{};
    Wire(int32_t version, const char* requestID, uint8_t external) {
        raw.version = version;
        raw.targetType = "Applet";
        raw.targetID = "tid";
        raw.targetVersion = "tv";
        raw.targetInstanceID = "ti";
        raw.sourceID = "sid";
        raw.sourceVersion = "sv";
        raw.sourceInstanceID = "si";
        raw.message = "Ping";
        raw.xmlData = "<x/>";
        // These three flags are the opposite of a default record's 0, 1, 0, so a flag that isn't
        // taken over from the struct shows up in the checks.
        raw.isAsync = 1;
        raw.enableLog = 0;
        raw.mainThread = 1;
        raw.requestID = requestID;
        raw.isMsgExternal = external;
    }
};

std::string text(BrennUtils::XMLParser& parser, const std::string& query) {
    std::string out = "<none>";
    parser.stringValueForXQuery(query, out);
    return out;
}

TEST(MessageObjectTest, DefaultRecordConvertsToVersionTwo) {
    MessageObject record;
    const MessageStruct* wire = record.convertToMessageStruct();
    EXPECT_EQ(wire->version, 2);
    EXPECT_STREQ(wire->targetType, "Invalid");
    // Unset strings must convert to "" and not to null, because a struct with a null in one of its
    // nine required strings is refused by IsValidMessageStruct.
    for (const char* field : {wire->targetID, wire->targetVersion, wire->targetInstanceID,
                              wire->sourceID, wire->sourceVersion, wire->sourceInstanceID,
                              wire->message, wire->xmlData, wire->requestID}) {
        ASSERT_NE(field, nullptr);
        EXPECT_STREQ(field, "");
    }
    EXPECT_EQ(wire->isAsync, 0);
    EXPECT_EQ(wire->enableLog, 1);
    EXPECT_EQ(wire->mainThread, 0);
    EXPECT_EQ(wire->isMsgExternal, 0);

    // Pointers go into the record's own strings, not copies.
    record.message = "Quit";
    // Convert again after changing a field: assigning to a string may move its buffer and leave an
    // earlier struct with a stale pointer. For the same reason the record has to outlive the
    // struct.
    wire = record.convertToMessageStruct();
    EXPECT_EQ(wire->message, record.message.c_str());
    EXPECT_EQ(wire->requestID, record.requestID.c_str());
}

TEST(MessageObjectTest, ReceivedStructs) {
    struct Case {
        int32_t version;
        const char* requestID;
        uint8_t external;
        const char* expectedRequest;
        bool expectedExternal;
    };
    // The request ID counts from version 2 on: version 1 with "r" gives "", version 3 with "r"
    // keeps it. A null ID becomes "" too. The external flag is taken at every version tried, as
    // the row with version 0 shows.
    const Case cases[] = {
        {1, "r", 0, "", false}, {2, "r", 0, "r", false}, {2, nullptr, 0, "", false},
        {0, "r", 1, "", true},  {-5, "r", 0, "", false}, {3, "r", 1, "r", true},
    };
    for (const auto& c : cases) {
        Wire wire(c.version, c.requestID, c.external);
        ASSERT_TRUE(MessageObject::IsValidMessageStruct(&wire.raw));
        MessageObject record(wire.raw);
        EXPECT_EQ(record.requestID, c.expectedRequest) << c.version;
        EXPECT_EQ(record.isMsgExternal, c.expectedExternal) << c.version;
        EXPECT_EQ(record.targetType, "Applet");
        EXPECT_EQ(record.sourceInstanceID, "si");
        EXPECT_EQ(record.message, "Ping");
        EXPECT_EQ(record.xmlData, "<x/>");
        EXPECT_TRUE(record.isAsync);
        EXPECT_FALSE(record.enableLog);
        EXPECT_TRUE(record.mainThread);
    }
}

TEST(MessageObjectTest, ValidityNeedsAllNineStrings) {
    EXPECT_FALSE(MessageObject::IsValidMessageStruct(nullptr));
    // Pointers to members let the loop null one string at a time in a fresh struct, so each
    // refusal is down to that single field.
    const char* MessageStruct::*fields[] = {
        &MessageStruct::targetType,       &MessageStruct::targetID,      &MessageStruct::targetVersion,
        &MessageStruct::targetInstanceID, &MessageStruct::sourceID,      &MessageStruct::sourceVersion,
        &MessageStruct::sourceInstanceID, &MessageStruct::message,       &MessageStruct::xmlData,
    };
    for (auto field : fields) {
        Wire wire(2, "r", 0);
        wire.raw.*field = nullptr;
        EXPECT_FALSE(MessageObject::IsValidMessageStruct(&wire.raw));
    }
    // The request ID is not among the required strings, so null is accepted there.
    Wire wire(2, nullptr, 0);
    EXPECT_TRUE(MessageObject::IsValidMessageStruct(&wire.raw));
}

TEST(MessageObjectTest, CopiesOwnTheirStruct) {
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto source = std::make_unique<MessageObject>();
    source->message = "A";
    source->requestID = "r1";
    source->isMsgExternal = true;
    MessageObject copy(*source);
    MessageObject assigned;
    assigned = *source;
    EXPECT_NE(copy.convertToMessageStruct(), source->convertToMessageStruct());
    EXPECT_NE(assigned.convertToMessageStruct(), source->convertToMessageStruct());
    // With the source gone, a copy that still pointed at its struct or strings would read freed
    // memory below.
    source.reset();
    const MessageStruct* wire = copy.convertToMessageStruct();
    EXPECT_STREQ(wire->message, "A");
    EXPECT_STREQ(wire->requestID, "r1");
    EXPECT_EQ(wire->isMsgExternal, 1);
    EXPECT_STREQ(assigned.convertToMessageStruct()->message, "A");
}

TEST(MessageObjectTest, CommandXmlForm) {
    MessageObject record;
    record.requestID = "q";
    record.targetID = "K3Container_BL";
    // The ampersand and angle brackets would break the document if written raw, so they have to be
    // escaped on the way out and come back unchanged.
    record.message = "Ping & <more>";
    record.isAsync = true;
    // Single quotes on purpose: the payload goes in as markup, not as escaped text, and is written
    // out again from the parsed tree, which is why the check below expects double quotes.
    record.xmlData = "<p a='1'><q>1</q></p>";

    BrennUtils::XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(record.ConvertToXMLString()));
    ODNode root = nullptr;
    ASSERT_TRUE(parser.getRootNode(root));
    int count = 0;
    ODNodeList children = parser.getChildrenNodeList(root, &count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name;
        parser.getNodeTag(parser.getNodeAtIndexFromNodeList(children, i), name);
        names.push_back(name);
    }
    // Compares order as well as names. The struct's version has no element here.
    EXPECT_EQ(names, (std::vector<std::string>{"requestID", "targetType", "targetID", "targetVersion",
                                               "targetInstanceID", "sourceID", "sourceVersion",
                                               "sourceInstanceID", "message", "isAsync", "enableLog",
                                               "mainThread", "isMsgExternal", "xmlData"}));
    EXPECT_EQ(text(parser, "/command/message"), "Ping & <more>");
    EXPECT_EQ(text(parser, "/command/targetType"), "Invalid");
    EXPECT_EQ(text(parser, "/command/isAsync"), "true");
    EXPECT_EQ(text(parser, "/command/enableLog"), "true");
    EXPECT_EQ(text(parser, "/command/mainThread"), "false");
    std::string payload;
    ASSERT_TRUE(parser.getNodeXMLString(parser.getNodeForXQuery("/command/xmlData"), payload));
    EXPECT_EQ(payload, "<p a=\"1\"><q>1</q></p>");

    // A payload that isn't markup must still give a document that parses.
    record.xmlData = "two words";
    BrennUtils::XMLParser plain;
    ASSERT_TRUE(plain.initWithXMLString(record.ConvertToXMLString()));
    EXPECT_EQ(text(plain, "/command/xmlData"), "two words");

    record.xmlData.clear();
    BrennUtils::XMLParser empty;
    ASSERT_TRUE(empty.initWithXMLString(record.ConvertToXMLString()));
    EXPECT_EQ(text(empty, "/command/xmlData"), "");
}

TEST(MessageObjectTest, BuiltFromCommandXml) {
    // Elements that are absent leave the record's defaults in place, so enableLog stays on.
    MessageObject onlyName("<command><message>Quit</message></command>");
    EXPECT_EQ(onlyName.message, "Quit");
    EXPECT_EQ(onlyName.targetType, "Invalid");
    EXPECT_TRUE(onlyName.enableLog);
    EXPECT_FALSE(onlyName.isAsync);
    EXPECT_FALSE(onlyName.mainThread);

    // Flag texts are matched by exact case: "TRUE" doesn't turn isAsync on, and the "FALSE"
    // further down doesn't turn enableLog off. isMsgExternal stays false even for "true", so a
    // command's text can't mark itself as external.
    MessageObject flags("<command><isAsync>TRUE</isAsync><enableLog>false</enableLog>"
                        "<mainThread>true</mainThread><isMsgExternal>true</isMsgExternal>"
                        "<xmlData><p><q>1</q></p></xmlData></command>");
    EXPECT_FALSE(flags.isAsync);
    EXPECT_FALSE(flags.enableLog);
    EXPECT_TRUE(flags.mainThread);
    EXPECT_FALSE(flags.isMsgExternal);
    EXPECT_EQ(flags.xmlData, "<p><q>1</q></p>");

    MessageObject upper("<command><enableLog>FALSE</enableLog></command>");
    EXPECT_TRUE(upper.enableLog);

    // The form written by a record reads back into the same fields.
    MessageObject original;
    original.targetType = "Applet";
    original.sourceID = "K3Container_UINative";
    original.message = "Ping";
    original.requestID = "7";
    original.xmlData = "<a><b>1</b></a>";
    original.mainThread = true;
    MessageObject back(original.ConvertToXMLString());
    EXPECT_EQ(back.targetType, "Applet");
    EXPECT_EQ(back.sourceID, "K3Container_UINative");
    EXPECT_EQ(back.message, "Ping");
    EXPECT_EQ(back.requestID, "7");
    EXPECT_EQ(back.xmlData, "<a><b>1</b></a>");
    EXPECT_TRUE(back.mainThread);

    for (const char* bad : {"", "not xml", "<command>"}) {
        // The braces matter: with parentheses around std::string(bad) this line would declare a
        // function instead of building a record. Empty, non-XML and unclosed input must all fall
        // back to the defaults.
        MessageObject fallback{std::string(bad)};
        EXPECT_EQ(fallback.targetType, "Invalid");
        EXPECT_EQ(fallback.message, "");
    }
}

TEST(MessageQueueTest, FirstInFirstOut) {
    MessageQueue queue;
    EXPECT_TRUE(queue.isEmpty());
    std::string out = "untouched";
    // Reading an empty queue reports false and leaves the output string alone.
    EXPECT_FALSE(queue.getMessageFromQueue(out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(queue.addMessageToQueue("a"));
    EXPECT_TRUE(queue.addMessageToQueue("b"));
    // Taken while both entries are waiting. Draining the original must not touch it, so it still
    // yields "a" first and has "b" left.
    MessageQueue copy(queue);
    EXPECT_TRUE(queue.getMessageFromQueue(out));
    EXPECT_EQ(out, "a");
    EXPECT_TRUE(queue.getMessageFromQueue(out));
    EXPECT_EQ(out, "b");
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_TRUE(copy.getMessageFromQueue(out));
    EXPECT_EQ(out, "a");
    EXPECT_FALSE(copy.isEmpty());
}

} // namespace
