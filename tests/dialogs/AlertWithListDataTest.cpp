/*
 * Checks how AlertWithListData reads its XML, writes it and falls back when a value is missing or
 * unknown. Several tests wrap a fragment in the root element and compare the fields that come out;
 * the writing tests start from a record built in code and compare the text that goes out, or read
 * it back. Reading gives defaults instead of errors, and the receiver route follows a looser rule
 * than the other fields, since it is found wherever it stands in the document.
 */
#include <gtest/gtest.h>

#include "dialogs/AlertWithListData.h"
#include "support/XmlTree.h"

namespace {

using Type = AlertWithListData::AlertType;
using Icon = AlertWithListData::AlertWithListIconType;
using TextIcon = AlertWithListData::AlertTextIcon;

std::string alert(const std::string& body) { return "<AlertWithList>" + body + "</AlertWithList>"; }

// The strings are compared through pointers, so one loop covers them all and a failure does not
// name the field.
void expectDefaults(const AlertWithListData& a) {
    EXPECT_EQ(a.type, Type::Modal);
    EXPECT_EQ(a.iconType, Icon::AppsError);
    EXPECT_FALSE(a.sendViaMainThread);
    for (const std::string* s : {&a.title, &a.heading, &a.subHeading, &a.picture, &a.onActionMessage,
                                 &a.context, &a.okText, &a.cancelText, &a.tertiatyButtonText,
                                 &a.linkText, &a.client.id, &a.client.version, &a.client.instanceId})
        EXPECT_EQ(*s, "");
    EXPECT_TRUE(a.messages.empty());
}

TEST(AlertWithListData, TextThatDoesNotParseGivesTheDefaultRecord) {
    // In the last text float is complete before the mismatched tag, yet it must not reach the
    // record: a text that fails to parse gives nothing at all.
    for (const char* xml : {"", "<AlertWithList>", "not xml", "<AlertWithList><type>float</AlertWithList>"}) {
        SCOPED_TRACE(xml);
        expectDefaults(AlertWithListData(xml));
    }
    expectDefaults(AlertWithListData());
}

TEST(AlertWithListData, EnumerationTextsAreExactAndFallBack) {
    struct Case { const char* text; Type type; Icon icon; };
    const Case cases[] = {
        {"float", Type::Float, Icon::AppsError},
        {"modal", Type::Modal, Icon::AppsError},
        {"modal_noTitle", Type::ModalNoTitle, Icon::AppsError},
        {"modal_noTitle_float", Type::ModalNoTitleFloat, Icon::AppsError},
        {"Float", Type::Modal, Icon::AppsError},
        {" float", Type::Modal, Icon::AppsError},
        {"", Type::Modal, Icon::AppsError},
        {"App", Type::Modal, Icon::App},
        {"app", Type::Modal, Icon::AppsError},
        {"FontsError", Type::Modal, Icon::FontsError},
        {"FilesError", Type::Modal, Icon::FilesError},
        {"AppsError", Type::Modal, Icon::AppsError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string t = c.text;
        // The same text goes into both elements, so one row also shows that the two sets of texts
        // are apart: App is an icon but reads as the default type, and float is a type but reads
        // as the default icon.
        AlertWithListData a(alert("<type>" + t + "</type><iconType>" + t + "</iconType>"));
        EXPECT_EQ(a.type, c.type);
        EXPECT_EQ(a.iconType, c.icon);
    }
}

TEST(AlertWithListData, OnlyExactTrueSendsViaMainThread) {
    // Another letter case, a leading blank, the digit 1 and an empty text all read as false, so
    // senders must write exactly true.
    const std::pair<const char*, bool> cases[] = {
        {"true", true}, {"TRUE", false}, {"True", false}, {" true", false}, {"1", false}, {"", false}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        AlertWithListData a(alert(std::string("<sendViaMainThread>") + text + "</sendViaMainThread>"));
        EXPECT_EQ(a.sendViaMainThread, expected);
    }
}

// Every field set, with texts that need escaping or keep their blanks.
AlertWithListData sampleAlert() {
    AlertWithListData a;
    a.type = Type::Float;
    a.title = "t & <u>";
    a.heading = "  padded  ";
    a.subHeading = "S";
    a.picture = "P";
    a.linkText = "XXXX";
    a.iconType = Icon::App;
    a.onActionMessage = "OnQuit";
    a.sendViaMainThread = true;
    a.context = "<ctx a=\"1\"/>";
    a.client = {"K3Container_UINative", "1.0", "N1"};
    a.okText = "OK";
    a.cancelText = "Cancel";
    a.tertiatyButtonText = "Third";
    AlertWithListData::MessageDetails row;
    row.heading = "rh";
    row.subHeading = "rs";
    row.linkText = "rl";
    row.context = "rc";
    row.onActionMessage = "rm";
    row.iconText = TextIcon::Warning;
    // One row is added through addMessageDetails and one straight into messages; the second keeps
    // its defaults, to show how an empty row is written.
    a.addMessageDetails(row);
    a.messages.push_back(AlertWithListData::MessageDetails());
    return a;
}

TEST(AlertWithListData, WritesEveryFieldInOrder) {
    // describe gives the texts unescaped, so the title shows its ampersand and angle brackets as
    // they are, and the heading keeps the blanks on both sides. The order in this string is the
    // order of writing, with the receiver info between context and okText.
    EXPECT_EQ(XmlTree::describe(sampleAlert().toXmlString()),
              "AlertWithList(type=float,title=t & <u>,heading=  padded  ,subHeading=S,picture=P,"
              "linkText=XXXX,iconType=App,onActionMessage=OnQuit,sendViaMainThread=true,"
              "context=<ctx a=\"1\"/>,"
              "ActionReceiverClientInfo(id=K3Container_UINative,version=1.0,instanceId=N1),"
              "okText=OK,cancelText=Cancel,tertiatyButtonText=Third,"
              "messages(message(heading=rh,subHeading=rs,linkText=rl,iconType=warning,context=rc,"
              "onActionMessage=rm),"
              "message(heading=,subHeading=,linkText=,iconType=none,context=,onActionMessage=)))");

    // A default record still writes its elements, with messages present but holding no rows.
    EXPECT_EQ(XmlTree::describe(AlertWithListData().toXmlString()),
              "AlertWithList(type=modal,title=,heading=,subHeading=,picture=,linkText=,"
              "iconType=AppsError,onActionMessage=,sendViaMainThread=false,context=,"
              "ActionReceiverClientInfo(id=,version=,instanceId=),okText=,cancelText=,"
              "tertiatyButtonText=,messages=)");
}

TEST(AlertWithListData, ValuesWithoutTextOfTheirOwnWriteTheFallback) {
    // Confirmation has no text of its own and is written as AppsError, so a round trip does not
    // bring it back. The type number 99 likewise returns as Modal.
    AlertWithListData a;
    a.iconType = Icon::Confirmation;
    a.type = static_cast<Type>(99);
    AlertWithListData back(a.toXmlString());
    EXPECT_EQ(back.iconType, Icon::AppsError);
    EXPECT_EQ(back.type, Type::Modal);
    a.iconType = static_cast<Icon>(42);
    EXPECT_NE(a.toXmlString().find("<iconType>AppsError</iconType>"), std::string::npos);
    // An unknown text icon is written as warning, not none, although none is what a default row
    // carries.
    EXPECT_EQ(AlertWithListData::getStringOfIconTextType(static_cast<TextIcon>(7)), "warning");
}

TEST(AlertWithListData, RoundTripKeepsEveryField) {
    for (Type type : {Type::Float, Type::Modal, Type::ModalNoTitle, Type::ModalNoTitleFloat}) {
        AlertWithListData a = sampleAlert();
        a.type = type;
        // Neither icon is AppsError, because a failed read would give that one too and the loss
        // would go unnoticed.
        a.iconType = type == Type::Modal ? Icon::FilesError : Icon::FontsError;
        const std::string first = a.toXmlString();
        AlertWithListData back(first);
        // Equal XML shows that the written fields came back; the checks below name those where
        // escaping, blanks or rows could go wrong.
        EXPECT_EQ(back.toXmlString(), first);
        EXPECT_EQ(back.type, type);
        EXPECT_EQ(back.title, "t & <u>");
        EXPECT_EQ(back.heading, "  padded  ");
        EXPECT_EQ(back.context, "<ctx a=\"1\"/>");
        EXPECT_EQ(back.client.instanceId, "N1");
        ASSERT_EQ(back.messages.size(), 2u);
        EXPECT_EQ(back.messages[0].onActionMessage, "rm");
        EXPECT_EQ(back.messages[0].iconText, TextIcon::Warning);
        EXPECT_EQ(back.messages[1].iconText, TextIcon::None);
    }
}

TEST(AlertWithListData, RowsComeFromMessagesUnderTheRootOnly) {
    // The stray message stands directly under the root and not in messages, so it makes no row and
    // three remain. Where a child appears twice the first wins, here one and not dup, and an
    // unknown child such as extra is passed over.
    AlertWithListData a(alert(
        "<message><heading>stray</heading></message>"
        "<messages>"
        "<message><heading>one</heading><heading>dup</heading><iconType/><extra>x</extra></message>"
        "<message/>"
        "<message><iconType>none</iconType><subHeading>s</subHeading><linkText>L</linkText>"
        "<context>c</context><onActionMessage>m</onActionMessage></message>"
        "</messages>"));
    ASSERT_EQ(a.messages.size(), 3u);
    EXPECT_EQ(a.messages[0].heading, "one");
    EXPECT_EQ(a.messages[0].iconText, TextIcon::Warning);  // present but empty
    EXPECT_EQ(a.messages[1].heading, "");
    EXPECT_EQ(a.messages[1].iconText, TextIcon::None);     // absent
    EXPECT_EQ(a.messages[2].iconText, TextIcon::None);
    EXPECT_EQ(a.messages[2].subHeading, "s");
    EXPECT_EQ(a.messages[2].linkText, "L");
    EXPECT_EQ(a.messages[2].context, "c");
    EXPECT_EQ(a.messages[2].onActionMessage, "m");
}

TEST(AlertWithListData, RouteIsTheFirstInDocumentOrderAnywhere) {
    // The id is met first inside the row. That block has no version or instanceId, so these come
    // from the later block under the root, and the resulting route mixes the two.
    AlertWithListData a(alert(
        "<messages><message><ActionReceiverClientInfo><id>inner</id></ActionReceiverClientInfo>"
        "</message></messages>"
        "<ActionReceiverClientInfo><id>outer</id><version>1.0</version><instanceId>X</instanceId>"
        "</ActionReceiverClientInfo>"));
    EXPECT_EQ(a.client.id, "inner");
    EXPECT_EQ(a.client.version, "1.0");  // each value found on its own
    EXPECT_EQ(a.client.instanceId, "X");
}

TEST(AlertWithListData, AnotherRootYieldsOnlyTheRoute) {
    // With a root of another name neither the plain fields nor the rows are read, though the route
    // is still found.
    AlertWithListData a("<Other><heading>h</heading><type>float</type>"
                        "<messages><message><heading>r</heading></message></messages>"
                        "<ActionReceiverClientInfo><id>A</id></ActionReceiverClientInfo></Other>");
    EXPECT_EQ(a.client.id, "A");
    // The route is cleared after its own check, so that the rest of the record can be held against
    // the defaults.
    a.client = {};
    expectDefaults(a);
}

} // namespace
