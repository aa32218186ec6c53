/*
 * Checks the conversion of AlertData between XML text and fields. Each test builds a record from a
 * string or by hand, then compares its fields, the texts of its enumerations or the XML it writes.
 * Unknown or missing values must fall back to a fixed default rather than fail, and the title is
 * written but not read back.
 */
#include <gtest/gtest.h>

#include "dialogs/AlertData.h"
#include "support/XmlTree.h"

namespace {

using Scrim = AlertData::ScrimType;
using Icon = AlertData::AlertIconType;

TEST(AlertData, DefaultsForMissingOrUnparsableText) {
    // The empty text and the unclosed element do not parse, while the third text parses but lacks
    // the four fields checked here, so both roads must end in the same defaults.
    for (const char* xml : {"", "<AlertData>", "<AlertData><showIcon>true</showIcon></AlertData>"}) {
        SCOPED_TRACE(xml);
        AlertData a(xml);
        EXPECT_EQ(a.visibilityState, Scrim::NoNetwork);
        EXPECT_EQ(a.iconType, Icon::Panel);
        EXPECT_FALSE(a.isModal);
        EXPECT_EQ(a.alertText, "");
    }
    EXPECT_TRUE(AlertData("<AlertData><showIcon>true</showIcon></AlertData>").showIcon);
    EXPECT_FALSE(AlertData("").showIcon);
}

TEST(AlertData, ScrimTextsRoundTripAndUnknownsFallBack) {
    const std::pair<const char*, Scrim> cases[] = {
        {"modal", Scrim::Modal},
        {"hide_modal", Scrim::HideModal},
        {"hide_no_network", Scrim::HideNoNetwork},
        {"no_network", Scrim::NoNetwork},
        {"signin", Scrim::Signin},
        {"generic", Scrim::Generic},
        {"no_network_retryafter", Scrim::NoNetworkRetryAfter},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        AlertData a(std::string("<AlertData><visibilityState>") + text + "</visibilityState></AlertData>");
        EXPECT_EQ(a.visibilityState, value);
        EXPECT_EQ(AlertData::getStringOfScrimType(a.visibilityState), text);
    }
    // Matching is case sensitive, so Modal is as unknown as an empty text and reads as NoNetwork.
    EXPECT_EQ(AlertData::getScrimTypeFromString("Modal"), Scrim::NoNetwork);
    EXPECT_EQ(AlertData::getScrimTypeFromString(""), Scrim::NoNetwork);
    // Writing has the same fallback as reading: the numbers 7 and -1 both give no_network.
    EXPECT_EQ(AlertData::getStringOfScrimType(static_cast<Scrim>(7)), "no_network");
    EXPECT_EQ(AlertData::getStringOfScrimType(static_cast<Scrim>(-1)), "no_network");
}

TEST(AlertData, IconTypeIsWarnOnlyForTheExactText) {
    const std::pair<const char*, Icon> cases[] = {
        {"warn", Icon::Warn}, {"Warn", Icon::Panel}, {"panel", Icon::Panel}, {"", Icon::Panel}};
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AlertData(std::string("<AlertData><iconType>") + text + "</iconType></AlertData>").iconType,
                  value);
    }
    EXPECT_EQ(AlertData::getStringOfAlertIconType(static_cast<Icon>(5)), "panel");
}

TEST(AlertData, WritesEveryFieldInOrderAndTitleIsNotRead) {
    AlertData a;
    a.showIcon = true;
    a.iconType = Icon::Warn;
    a.titleText = "Title";
    a.alertText = "Text";
    a.isModal = true;
    a.onActionMessage = "OnRetry";
    a.context = "IDX_ERROR";
    a.okText = "OK";
    // An empty value still gets its element, seen below as cancelText= with nothing after it.
    a.cancelText = "";
    a.visibilityState = Scrim::HideNoNetwork;
    a.client = {"K3Container_BL", "1.0", ""};
    const std::string xml = a.toXmlString();
    EXPECT_EQ(XmlTree::describe(xml),
              "AlertData(showIcon=true,iconType=warn,titleText=Title,alertText=Text,isModal=true,"
              "onActionMessage=OnRetry,context=IDX_ERROR,okText=OK,cancelText=,"
              "visibilityState=hide_no_network,"
              "ActionReceiverClientInfo(id=K3Container_BL,version=1.0,instanceId=))");

    // Reading drops the title, so it is put back by hand; the second XML can then equal the first
    // only if nothing else that is written was lost.
    AlertData back(xml);
    EXPECT_EQ(back.titleText, "");
    back.titleText = "Title";
    EXPECT_EQ(back.toXmlString(), xml);
}

} // namespace
