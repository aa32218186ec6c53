/*
 * Checks how a tray notification is read from XML, how its flags and icon names are interpreted,
 * and how it is written back. The two flags follow different rules for the same text, and unknown
 * icon names become Info. Writing normalises the record, so text written once comes out unchanged
 * from a second read and write.
 */
#include <gtest/gtest.h>

#include "dialogs/TrayNotificationData.h"
#include "support/XmlTree.h"

namespace {

using Icon = TrayNotificationData::NotificationIconType;

// activityRequired ignores case, while contextHasLocalizationInfo accepts only the exact "true".
// Neither trims blanks, so " true" is false for both. Each row puts one text into both elements,
// and "TRUE" and "True" tell the rules apart.
TEST(TrayNotificationData, FlagsFollowTheirOwnRules) {
    struct Case { const char* text; bool activity; bool localized; };
    const Case cases[] = {
        {"true", true, true},
        {"TRUE", true, false},
        {"True", true, false},
        {" true", false, false},
        {"yes", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string t = c.text;
        TrayNotificationData n("<TrayNotificationData><activityRequired>" + t +
                               "</activityRequired><contextHasLocalizationInfo>" + t +
                               "</contextHasLocalizationInfo></TrayNotificationData>");
        EXPECT_EQ(n.activityRequired, c.activity);
        EXPECT_EQ(n.contextHasLocalizationInfo, c.localized);
    }
}

TEST(TrayNotificationData, IconTypes) {
    // "Error" with a capital and the empty text both fall back to Info, the same value an
    // unparsable document leaves.
    const std::pair<const char*, Icon> cases[] = {
        {"info", Icon::Info}, {"warning", Icon::Warning}, {"error", Icon::Error},
        {"app", Icon::App},   {"Error", Icon::Info},      {"", Icon::Info}};
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TrayNotificationData::getIconTypeFromString(text), value);
    }
    EXPECT_EQ(TrayNotificationData::getStringOfIconType(static_cast<Icon>(4)), "info");
}

TEST(TrayNotificationData, RoundTripInWriterOrder) {
    const std::string xml =
        "<TrayNotificationData><message>Update ready</message><title>Product</title>"
        "<iconType>app</iconType><notificationID>N-1</notificationID>"
        "<activityRequired>TRUE</activityRequired><onActionMessage>OnUpdate</onActionMessage>"
        "<context>&lt;x/&gt;</context><contextHasLocalizationInfo>true</contextHasLocalizationInfo>"
        "<ActionReceiverClientInfo><id>K3Container_UINative</id><version>1.0</version>"
        "<instanceId>N1</instanceId></ActionReceiverClientInfo></TrayNotificationData>";
    TrayNotificationData n(xml);
    // The escaped markup arrives as plain text, not as a child element.
    EXPECT_EQ(n.context, "<x/>");
    const std::string written = n.toXmlString();
    // activityRequired was read from "TRUE" but is written as "true", since only the flag is kept
    // and not its spelling.
    EXPECT_EQ(XmlTree::describe(written),
              "TrayNotificationData(iconType=app,title=Product,message=Update ready,"
              "notificationID=N-1,activityRequired=true,onActionMessage=OnUpdate,context=<x/>,"
              "contextHasLocalizationInfo=true,"
              "ActionReceiverClientInfo(id=K3Container_UINative,version=1.0,instanceId=N1))");
    // Comparing the raw strings also covers escaping: if context were written as a bare <x/>, the
    // second read would see an element in place of its text.
    EXPECT_EQ(TrayNotificationData(written).toXmlString(), written);
}

TEST(TrayNotificationData, UnparsableTextGivesDefaults) {
    // The title is complete but the root is never closed, so not even the title is taken.
    TrayNotificationData n("<TrayNotificationData><title>x</title>");
    EXPECT_EQ(n.iconType, Icon::Info);
    EXPECT_EQ(n.title, "");
    EXPECT_FALSE(n.activityRequired);
}

} // namespace
