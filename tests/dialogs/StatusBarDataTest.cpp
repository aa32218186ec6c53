/*
 * Checks how a status bar record is read from XML and written back. Enumerations match their exact
 * lower-case names and otherwise become None, and the client block is searched for below the
 * root's direct children. Writing uses a fixed element order whatever the order of the input, and
 * puts out empty fields as well.
 */
#include <gtest/gtest.h>

#include "dialogs/StatusBarData.h"
#include "support/XmlTree.h"

namespace {

using Image = StatusBarData::ImageType;
using Action = StatusBarData::ActionType;

// Both enumerations know the word "pause", so the rows also show that each is filled only from its
// own element.
TEST(StatusBarData, ReadsEnumerationsExactly) {
    struct Case { const char* body; Image image; Action action; };
    const Case cases[] = {
        {"<imageType>spinner</imageType>", Image::Spinner, Action::None},
        {"<imageType>Spinner</imageType>", Image::None, Action::None},
        {"<imageType>pause</imageType>", Image::Pause, Action::None},
        {"<actionType>pause</actionType>", Image::None, Action::Pause},
        {"<actionType>resume</actionType>", Image::None, Action::Resume},
        {"<actionType>text</actionType>", Image::None, Action::None},
        {"<actionType>Resume</actionType>", Image::None, Action::None},
        {"", Image::None, Action::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        StatusBarData s(std::string("<StatusBar>") + c.body + "</StatusBar>");
        EXPECT_EQ(s.imageType, c.image);
        EXPECT_EQ(s.actionType, c.action);
    }
}

// The two directions differ on purpose in this test: Text has a name when written, but the reader
// maps that name to None. A record with this action does not survive a round trip.
TEST(StatusBarData, TextIsWrittenButReadAsNone) {
    StatusBarData s;
    s.actionType = Action::Text;
    const std::string xml = s.toXmlString();
    EXPECT_NE(xml.find("<actionType>text</actionType>"), std::string::npos);
    EXPECT_EQ(StatusBarData(xml).actionType, Action::None);
    // Numbers outside the named values are written as "none" in both enumerations.
    EXPECT_EQ(StatusBarData::getStringOfActionType(static_cast<Action>(4)), "none");
    EXPECT_EQ(StatusBarData::getStringOfImageType(static_cast<Image>(3)), "none");
}

TEST(StatusBarData, ReadsEveryFieldAndWritesInWriterOrder) {
    StatusBarData s(
        "<StatusBar><imageType>spinner</imageType><message>Syncing</message>"
        "<progress>42%</progress><actionType>pause</actionType><actionText>Pause</actionText>"
        "<onActionMessage>OnPause</onActionMessage><context>ctx</context>"
        "<extra><ActionReceiverClientInfo><id>K3Container_BL</id><version>1.0</version>"
        "<instanceId>B1</instanceId></ActionReceiverClientInfo></extra></StatusBar>");
    EXPECT_EQ(s.client.id, "K3Container_BL");  // nested route still found
    // The message moves ahead of imageType, which came first in the input. The extra wrapper is
    // not kept: the client block is written directly under StatusBar.
    EXPECT_EQ(XmlTree::describe(s.toXmlString()),
              "StatusBar(message=Syncing,progress=42%,actionText=Pause,imageType=spinner,"
              "actionType=pause,onActionMessage=OnPause,context=ctx,"
              "ActionReceiverClientInfo(id=K3Container_BL,version=1.0,instanceId=B1))");
    // A default record still writes its full set of elements, including a client block with three
    // empty children.
    EXPECT_EQ(XmlTree::describe(StatusBarData().toXmlString()),
              "StatusBar(message=,progress=,actionText=,imageType=none,actionType=none,"
              "onActionMessage=,context=,ActionReceiverClientInfo(id=,version=,instanceId=))");
}

// The third text is well-formed but has another root name. Its message is ignored, so the root's
// name is checked and not only the syntax.
TEST(StatusBarData, UnparsableOrForeignTextGivesDefaults) {
    for (const char* xml : {"", "<StatusBar>", "<Other><message>m</message></Other>"}) {
        SCOPED_TRACE(xml);
        StatusBarData s(xml);
        EXPECT_EQ(s.imageType, Image::None);
        EXPECT_EQ(s.message, "");
        EXPECT_EQ(s.client.id, "");
    }
}

} // namespace
