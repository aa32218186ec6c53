/*
 * Builds dialog records from short XML strings, checks the fields that come out, then writes
 * records back and compares the result as a flat text made by XmlTree::describe. One rule runs
 * through the cases: text that does not parse leaves a record's defaults alone, while a document
 * that parses overwrites them, a missing element being read as empty text. The comparison text
 * lists elements in written order, so a change of order in a writer fails these tests too.
 */
#include <gtest/gtest.h>

#include <climits>

#include "dialogs/DockData.h"
#include "dialogs/HeaderBarData.h"
#include "dialogs/NotificationIconData.h"
#include "dialogs/PinData.h"
#include "support/XmlTree.h"

namespace {

using Icon = NotificationIconData::NotificationIconType;

// Digits are read up to the first character that does not fit, so "3abc" gives 3 and "0x10" stops
// at the x with 0. A sign must touch its digits, hence 0 for "- 1". Values outside int clamp to
// the nearest limit, where plain atoi has no defined result.
TEST(DockData, CountsReadAsAtoiDoesWithoutOverflow) {
    const std::pair<const char*, int> cases[] = {
        {"3", 3},        {"3abc", 3},    {"abc", 0},         {"", 0},
        {"  -12", -12},  {"+7", 7},      {"- 1", 0},         {"0x10", 0},
        {"99999999999", INT_MAX},        {"-99999999999", INT_MIN},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DockData(std::string("<Dock><count>") + text + "</count></Dock>").count, value);
    }
}

TEST(NotificationIconData, IconTypesAndImageSuffixes) {
    const std::pair<const char*, Icon> cases[] = {
        {"sync", Icon::Sync},         {"syncerror", Icon::SyncError}, {"badge", Icon::Badge},
        {"syncpaused", Icon::SyncPaused}, {"offline", Icon::Offline},  {"normal", Icon::Normal}};
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        NotificationIconData d(std::string("<NotificationIconData><iconType>") + text +
                               "</iconType></NotificationIconData>");
        EXPECT_EQ(d.iconType, value);
        EXPECT_EQ(NotificationIconData::getStringOfIconType(value), text);
    }
    // Matching is case-sensitive, and an unknown name falls back to Normal instead of failing.
    EXPECT_EQ(NotificationIconData("<NotificationIconData><iconType>Sync</iconType>"
                                   "</NotificationIconData>").iconType,
              Icon::Normal);
    // The writer has the same fallback: a number without a name of its own still yields a name the
    // reader accepts.
    EXPECT_EQ(NotificationIconData::getStringOfIconType(static_cast<Icon>(9)), "normal");
}

TEST(NotificationIconData, RoundTripAndDefaults) {
    NotificationIconData d("<NotificationIconData><iconType>badge</iconType>"
                           "<showCount>true</showCount><count>12</count></NotificationIconData>");
    EXPECT_EQ(XmlTree::describe(d.toXmlString()),
              "NotificationIconData(iconType=badge,showCount=true,count=12)");
    NotificationIconData empty("garbage");
    EXPECT_EQ(XmlTree::describe(empty.toXmlString()),
              "NotificationIconData(iconType=normal,showCount=false,count=0)");
}

TEST(DockData, MissingElementsReadAsEmptyButUnparsableKeepsDefaults) {
    struct Case { const char* xml; bool showCount; int count; };
    // showCount starts as true, so the rows tell the two paths apart. "<Dock/>" parses, its absent
    // showCount reads as empty text, and that is not "true", so the flag turns false. "<Dock>" is
    // never closed, does not parse, and leaves the flag true.
    const Case cases[] = {
        {"<Dock><count>3</count></Dock>", false, 3},
        {"<Dock><showCount>true</showCount><count>5</count></Dock>", true, 5},
        {"<Dock><showCount>True</showCount><count>3abc</count></Dock>", false, 3},
        {"<Dock><count>abc</count></Dock>", false, 0},
        {"<Dock/>", false, 0},
        {"<Dock>", true, 0},
        {"", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        DockData d(c.xml);
        EXPECT_EQ(d.showCount, c.showCount);
        EXPECT_EQ(d.count, c.count);
    }
    DockData d;
    // A negative count is written as it stands, with no clamping to zero.
    d.count = -4;
    EXPECT_EQ(XmlTree::describe(d.toXmlString()), "Dock(showCount=true,count=-4)");
}

// The default index is -1. A parsed document without an index element gives 0, the number read
// from empty text, so 0 does not prove that an index was sent.
TEST(PinData, IndexDefaultSurvivesOnlyUnparsableText) {
    PinData parsed("<PinData><type>error</type></PinData>");
    EXPECT_EQ(parsed.type, PinData::PinType::Error);
    EXPECT_EQ(parsed.index, 0);
    // The type element is complete, but the root is not closed, so nothing is taken from it.
    PinData broken("<PinData><type>error</type>");
    EXPECT_EQ(broken.type, PinData::PinType::None);
    EXPECT_EQ(broken.index, -1);
    EXPECT_EQ(PinData("<PinData><type>Error</type><index>2</index></PinData>").type,
              PinData::PinType::None);

    PinData p;
    p.type = PinData::PinType::Error;
    p.index = 7;
    EXPECT_EQ(XmlTree::describe(p.toXmlString()), "PinData(type=error,index=7)");
    EXPECT_EQ(XmlTree::describe(PinData().toXmlString()), "PinData(type=none,index=-1)");
}

TEST(HeaderBarData, ReadsFieldsAndMapAndWritesKnownElementsTwice) {
    HeaderBarData h("<HeaderBar><progress>10</progress><showButton>true</showButton>"
                    "<buttonText>Go</buttonText><headerBarState>2</headerBarState>"
                    "<glowIcon>true</glowIcon><color>255</color>"
                    "<actionMessage>OnGo</actionMessage><actionMessage>second</actionMessage>"
                    "</HeaderBar>");
    EXPECT_EQ(h.progress, "10");
    EXPECT_TRUE(h.showButton);
    EXPECT_EQ(h.buttonText, "Go");
    EXPECT_EQ(h.headerBarState, 2);
    EXPECT_TRUE(h.glowIcon);
    EXPECT_EQ(h.color, 255);
    EXPECT_EQ(h.getData("actionMessage"), "OnGo");
    EXPECT_EQ(h.getData("missing"), "");
    EXPECT_TRUE(h.hasActionReceiver());
    // The first seven elements come from the map, sorted by name; the six known fields follow in
    // the writer's fixed order. The known ones therefore appear twice, while actionMessage, held
    // only in the map, appears once.
    EXPECT_EQ(XmlTree::describe(h.toXmlString()),
              "HeaderBar(actionMessage=OnGo,buttonText=Go,color=255,glowIcon=true,"
              "headerBarState=2,progress=10,showButton=true,"
              "progress=10,showButton=true,buttonText=Go,glowIcon=true,color=255,headerBarState=2)");
}

// The state must be exactly one digit from 1 to 3. " 2" and "2x" give 0 here, although the looser
// reading used for DockData's count would make 2 of both.
TEST(HeaderBarData, StateIsOneToThreeOrZero) {
    const std::pair<const char*, int> cases[] = {
        {"1", 1}, {"3", 3}, {"4", 0}, {"0", 0}, {" 2", 0}, {"2x", 0}, {"", 0}};
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HeaderBarData(std::string("<HeaderBar><headerBarState>") + text +
                                "</headerBarState></HeaderBar>").headerBarState,
                  value);
    }
    // With nothing parsed the map is empty, so each known field is written just once.
    HeaderBarData h;
    EXPECT_FALSE(h.hasActionReceiver());
    EXPECT_EQ(XmlTree::describe(h.toXmlString()),
              "HeaderBar(progress=,showButton=false,buttonText=,glowIcon=false,color=0,"
              "headerBarState=0)");
}

} // namespace
