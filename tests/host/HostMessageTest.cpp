// The host's copy of a record: what it reads from a received structure and
// what it hands back.
#include "host/HostMessage.h"

#include <gtest/gtest.h>

using k3host::HostMessage;
using k3host::WireMessage;

TEST(HostMessage, ReadsTheStructureAsTheModuleWritesIt) {
    HostMessage in;
    in.targetType = "CmdCtr";
    in.targetID = "ODCS";
    in.sourceID = "K3Container_UINative";
    in.requestID = "r-1";
    in.message = "tsrc.app.PingRequest";
    in.xmlData = "<x/>";
    in.isAsync = true;
    in.enableLog = false;
    in.isMsgExternal = true;
    // The record goes out through WireMessage and comes back through fromStruct, so a field that
    // either side drops or swaps shows up below.
    WireMessage wire(in);
    EXPECT_EQ(wire.get()->version, 2);
    HostMessage out = HostMessage::fromStruct(wire.get());
    EXPECT_EQ(out.targetType, "CmdCtr");
    EXPECT_EQ(out.targetText(), "CmdCtr ODCS");
    EXPECT_EQ(out.requestID, "r-1");
    EXPECT_EQ(out.xmlData, "<x/>");
    EXPECT_TRUE(out.isAsync);
    EXPECT_FALSE(out.enableLog);
    // Not set on the way in: it must stay false between neighbours that are true, which a mix-up
    // of flags would break.
    EXPECT_FALSE(out.mainThread);
    EXPECT_TRUE(out.isMsgExternal);
}

TEST(HostMessage, OlderVersionsAndNullPointersReadAsEmpty) {
    struct Case {
        int version;
        const char* requestID;
        const char* expected;
    };
    // requestID counts from version 2 on: the version 1 row sets the pointer and still expects an
    // empty text, while version 3 reads as 2 does.
    const Case cases[] = {{1, "r", ""}, {2, "r", "r"}, {2, nullptr, ""}, {3, "r", "r"}};
    for (const auto& c : cases) {
        // Zeroes the whole structure, so the pointers not set below are null.
        MessageStruct s{};
        s.version = c.version;
        s.message = "Name";
        s.requestID = c.requestID;
        HostMessage m = HostMessage::fromStruct(&s);
        EXPECT_EQ(m.requestID, c.expected) << c.version;
        EXPECT_EQ(m.message, "Name");
        EXPECT_EQ(m.targetType, "");  // a null pointer, not a crash
    }
    EXPECT_EQ(HostMessage::fromStruct(nullptr).message, "");
}
