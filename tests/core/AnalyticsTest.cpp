// Analytics events as the analytics applet and the business-logic applet
// receive them.
#include "support/ModuleInProcess.h"

#include "core/AnalyicsClient.h"
#include "core/AnalyticsWorkflow.h"
#include "core/MessageObject.h"
#include "preferences/UserProfileData.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

using k3host::HostMessage;
using Params = std::vector<std::pair<std::string, std::string>>;

namespace {

// One event as its receiver would read it. params is a list of name and value pairs, so comparing
// it also compares the order and any repeats of the parameters.
struct Event {
    std::string code, subCode, userGuid;
    Params params;
};

// Decodes an event through the XML parser, so the tests compare unescaped values rather than raw
// text. Text that does not parse gives an Event with empty fields, which shows up as a mismatch in
// the caller. Parameters keep their document order.
Event readEvent(const std::string& xml) {
    Event e;
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xml)) return e;
    parser.stringValueForXQuery("/event/eventCode", e.code);
    parser.stringValueForXQuery("/event/eventSubCode", e.subCode);
    parser.stringValueForXQuery("/event/userGuid", e.userGuid);
    int count = 0;
    ODNodeList list = parser.getNodeListForXQuery("/event/eventParamData/eventParam", &count);
    for (int i = 0; i < count; ++i) {
        std::string value;
        parser.getNodeValueAtIndexFromNodeList(list, i, value);
        e.params.emplace_back(parser.getAttrsMapOfNode(parser.getNodeAtIndexFromNodeList(list, i))["name"], value);
    }
    return e;
}

// The event inside a "SendAnalyticsForRook" envelope.
Event readEnvelope(const std::string& xml, std::string* eventMessage = nullptr) {
    BrennUtils::XMLParser parser;
    std::string eventXml;
    // An envelope that does not parse leaves eventXml empty, and readEvent is handed that empty
    // text. Reading eventXml takes off one level of escaping: its character data turns back into
    // the event's markup, ready for the second parse.
    if (parser.initWithXMLString(xml)) {
        parser.stringValueForXQuery("/data/eventXml", eventXml);
        if (eventMessage) parser.stringValueForXQuery("/data/eventMessage", *eventMessage);
    }
    return readEvent(eventXml);
}

// Gives two views of the messages the host has recorded: trackedEvents decodes events sent
// directly, rookEvents those wrapped in an envelope. Both see everything since the last
// clearTrace, so tests that loop over cases clear the trace before each one.
struct AnalyticsTest : k3test::ModuleInProcess {
    ApplicationContext* context() { return ApplicationContext::GetInstance(); }
    std::vector<Event> trackedEvents() {
        std::vector<Event> out;
        for (const HostMessage& m : h->sent("tsrc.analytics.trk.sendEvent")) out.push_back(readEvent(m.xmlData));
        return out;
    }
    std::vector<Event> rookEvents() {
        std::vector<Event> out;
        for (const HostMessage& m : h->sent("SendAnalyticsForRook")) out.push_back(readEnvelope(m.xmlData));
        return out;
    }
};

} // namespace

// These texts go out as event codes, so receivers depend on them and not on the constant names.
// Three of the four differ from their constant: TSRC_SELF_UPDATE_INIT_START, for one, is sent as
// TSRC_BOOTSTRAP_INIT_START.
TEST_F(AnalyticsTest, EventNameConstantsHaveTheirWireTexts) {
    EXPECT_EQ(AnalyicsClient::TSRC_HEADLESS_LAUNCH, "TSRC_HEADLESS_ROOK_LAUNCH");
    EXPECT_EQ(AnalyicsClient::TSRC_SELF_UPDATE_INIT_START, "TSRC_BOOTSTRAP_INIT_START");
    EXPECT_EQ(AnalyicsClient::TSRC_SELF_UPDATE_INIT_FAILURE, "TSRC_BOOTSTRAP_INIT_FATAL_ERROR");
    EXPECT_EQ(AnalyicsClient::TSRC_UPDATE_FGSYNC_ROOK_TIMEDOUT, "TSRC_UPDATE_FGSYNC_ROOK_TIMEDOUT");
}

// Each field set in info has a different value, so a parameter filled from the wrong field is
// noticed. The same info serves every case, yet an event carries just the attributes tied to its
// name: TSRC_HOME_VISIT sends no error code, and SOMETHING_ELSE sends Product_ID alone. Product_ID
// closes each list and is empty because no product ID was given.
TEST_F(AnalyticsTest, TrackEventAddsTheAttributesOfItsName) {
    context()->getUserProfile()->MachineID = "M-1";
    context()->eulaLanguage = "fr_FR";
    AnalyicsClient::AnalyticsMoreInfo info;
    info.errorCode = "E1";
    info.errorType = "T1";
    info.syncAction = "sync";
    info.actionTriggeredFrom = "menu";
    info.signInActionTaken = "took";
    info.actionAtUpdatePrompt = "later";
    info.installMode = "silent";
    info.qbsVersion = "q";
    info.versionDownloading = "d";
    info.versionOnMachine = "m";
    struct Case {
        std::string name;
        Params params;
    } cases[] = {
        {"TSRC_SIGN_IN_PROMPT", {{"Brenn_Found_Token", "No"}, {"Product_ID", ""}}},
        {"TSRC_EULA_PROMPT", {{"Brenn_User_EULA_Language", "fr_FR"}, {"Product_ID", ""}}},
        {"TSRC_MKT_CONTEXT",
         {{"Marketing_Context", ""}, {"Error_Type", "T1"}, {"Error_Code", "E1"}, {"Product_ID", ""}}},
        {"TSRC_SYNC_ACTION_AND_STATE",
         {{"TSRC_Sync_Action", "sync"}, {"TSRC_Action_Triggered_From", "menu"}, {"Product_ID", ""}}},
        {"TSRC_SIGN_IN_ACTION",
         {{"TSRC_Machine_id", "M-1"}, {"TSRC_Sign_In_Action_Taken", "took"}, {"Product_ID", ""}}},
        {"TSRC_BOOTSTRAP_SELF_UPDATE_ACTION", {{"TSRC_ActionAtUpdatePrompt", "later"}, {"Product_ID", ""}}},
        {"TSRC_HOME_VISIT", {{"TSRC_Uptodate", "No"}, {"Product_ID", ""}}},
        {"TSRC_PICTORA_VISIT", {{"TSRC_Uptodate", "No"}, {"Product_ID", ""}}},
        {"TSRC_TRADU_VISIT", {{"Product_ID", ""}}},
        {"TSRC_PLENK_VISIT", {{"Product_ID", ""}}},
        {"TSRC_BOOTSTRAP_INIT_START",
         {{"TSRC_Install_Mode", "silent"}, {"TSRC_QBS_Version", "q"}, {"TSRC_Version_Downloading", "d"},
          {"TSRC_Version_On_Machine", "m"}, {"Product_ID", ""}}},
        {"TSRC_BOOTSTRAP_INIT_FATAL_ERROR",
         {{"TSRC_Install_Mode", "silent"}, {"TSRC_QBS_Version", "q"}, {"TSRC_Version_Downloading", "d"},
          {"TSRC_Version_On_Machine", "m"}, {"Error_Code", "E1"}, {"Product_ID", ""}}},
        {"SOMETHING_ELSE", {{"Product_ID", ""}}},
    };
    for (const Case& c : cases) {
        // A product ID given with a launch event stays with its client, as the next test shows. A
        // cleared trace and a new client per case keep one case from affecting the next.
        h->host().clearTrace();
        AnalyicsClient client(context());
        client.trackEvent(c.name, info, nullptr, "", "NULL_SUB_CODE");
        auto events = trackedEvents();
        // Ends the test on a wrong count, because events[0] is read right after.
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].code, c.name);
        EXPECT_EQ(events[0].params, c.params) << c.name;
    }
}

// The client that sends the launch event remembers its productId. The second event passes an empty
// info and still carries KPC-9, while a client made afterwards on the same context reports an
// empty Product_ID, so the value belongs to the client and not to the context.
TEST_F(AnalyticsTest, LaunchEventSetsTheProductIdOfItsClient) {
    context()->getUserProfile()->MachineID = "M-2";
    AnalyicsClient client(context());
    AnalyicsClient::AnalyticsMoreInfo info;
    info.productId = "KPC-9";
    // std::map iterates by key, so a is sent before b although b is written first. In the expected
    // list the extras stand after the launch event's own attributes and before Product_ID.
    const std::map<std::string, std::string> extra = {{"b", "2"}, {"a", "1"}};
    client.trackEvent(AnalyicsClient::TSRC_DESKTOPAPP_LAUNCH, info, &extra, "GUID-1", "NULL_SUB_CODE");
    client.trackEvent("OTHER", {}, nullptr, "", "NULL_SUB_CODE");
    AnalyicsClient fresh(context());
    // An empty map of extras adds no parameter, the same result as the null pointer in the call
    // before.
    const std::map<std::string, std::string> empty;
    fresh.trackEvent("OTHER", {}, &empty, "", "NULL_SUB_CODE");

    auto events = trackedEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].code, "TSRC_DESKTOPAPP_LAUNCH");
    EXPECT_EQ(events[0].subCode, "NULL_SUB_CODE");
    EXPECT_EQ(events[0].userGuid, "GUID-1");
    EXPECT_EQ(events[0].params, (Params{{"TSRC_Machine_id", "M-2"},
                                        {"Product_Version", "4.3.0.256"},
                                        {"a", "1"},
                                        {"b", "2"},
                                        {"Product_ID", "KPC-9"}}));
    EXPECT_EQ(events[1].params, (Params{{"Product_ID", "KPC-9"}}));
    EXPECT_EQ(events[2].params, (Params{{"Product_ID", ""}}));

    // Index 0 is the launch event, the first one sent. The empty target instance and the host's
    // own instance ID as the source are part of the address the applet sees.
    HostMessage m = h->sent("tsrc.analytics.trk.sendEvent")[0];
    EXPECT_EQ(m.targetType, "Applet");
    EXPECT_EQ(m.targetID, "Analytics_CoreExt");
    EXPECT_EQ(m.targetVersion, "1.0");
    EXPECT_EQ(m.targetInstanceID, "");
    EXPECT_EQ(m.sourceID, "K3Container_UINative");
    EXPECT_EQ(m.sourceInstanceID, h->host().instanceID());
    EXPECT_TRUE(m.isAsync);
    EXPECT_TRUE(h->logged("Sending TRK request for TSRC_DESKTOPAPP_LAUNCH ..."));
    EXPECT_TRUE(h->logged("Sending ASync Message => "));
}

// The version is sent synchronously and the workflow ID asynchronously, so a change to either mode
// fails here. The installer ID holds the two characters that must be escaped in XML text.
TEST_F(AnalyticsTest, SettersSendTheirElementsEscaped) {
    AnalyicsClient client(context());
    client.setTSRVersion("5.1.0.42");
    client.setQBSWorkflowID("wf-1");
    client.setQBSInstallerWorkflowID("a<b&c");
    HostMessage version = only("SetTSRVersion");
    EXPECT_EQ(version.xmlData, "<tsrVersion>5.1.0.42</tsrVersion>");
    EXPECT_FALSE(version.isAsync);
    EXPECT_EQ(version.targetID, "Analytics_CoreExt");
    EXPECT_TRUE(h->logged("Sending Sync Message => "));
    HostMessage workflow = only("SetQBSWorkflowID");
    EXPECT_EQ(workflow.xmlData, "<qbsWorkflowID>wf-1</qbsWorkflowID>");
    EXPECT_TRUE(workflow.isAsync);
    EXPECT_EQ(only("SetQBSInstallerWorkflowID").xmlData,
              "<qbsInstallerWorkflowID>a&lt;b&amp;c</qbsInstallerWorkflowID>");
}

// A version or workflow ID that XML cannot carry still makes a payload its
// receiver parses: those characters arrive as U+FFFD, with one warning each.
TEST_F(AnalyticsTest, SettersReplaceWhatXMLCannotCarry) {
    const std::string fffd = "\xEF\xBF\xBD";
    using Set = void (*)(AnalyicsClient&, const std::string&);
    // The lambdas capture nothing and so convert to plain function pointers, which lets one loop
    // drive three different setters. The element name differs from the message name and is needed
    // to find the value again.
    struct Case {
        const char* message;
        Set set;
        const char* element;
    };
    const Case cases[] = {
        {"SetTSRVersion", [](AnalyicsClient& c, const std::string& v) { c.setTSRVersion(v); }, "tsrVersion"},
        {"SetQBSWorkflowID", [](AnalyicsClient& c, const std::string& v) { c.setQBSWorkflowID(v); },
         "qbsWorkflowID"},
        {"SetQBSInstallerWorkflowID",
         [](AnalyicsClient& c, const std::string& v) { c.setQBSInstallerWorkflowID(v); },
         "qbsInstallerWorkflowID"},
    };
    AnalyicsClient client(context());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The warning count below must cover this case alone, so the log is emptied before the
        // setter runs. The trace keeps growing, and the payload is taken from the back of its
        // list.
        h->host().log().clear();
        // Nine bytes in all: the count of 7 covers the literal through the less-than sign, and the
        // null byte is added separately, followed by the 9. The bytes 0x01, 0xff and null cannot
        // stand in UTF-8 XML text and arrive as U+FFFD, while the less-than sign can be escaped
        // and comes back unchanged.
        c.set(client, std::string("5.1\x01.\xff<", 7) + std::string(1, '\0') + "9");
        const std::string payload = h->sent(c.message).back().xmlData;
        BrennUtils::XMLParser receiver;
        ASSERT_TRUE(receiver.initWithXMLString(payload)) << payload;
        std::string value;
        ASSERT_TRUE(receiver.stringValueForXQuery(std::string("/") + c.element, value));
        EXPECT_EQ(value, "5.1" + fffd + "." + fffd + "<" + fffd + "9");
        int warnings = 0;
        for (const auto& e : h->host().log().entries())
            if (e.level == 40 &&
                e.text.find(std::string(c.message) + "...value holds characters") != std::string::npos)
                ++warnings;
        // One warning covers the whole value, although three of its characters were replaced.
        EXPECT_EQ(warnings, 1);
    }
}

// The two calls use different passwords, so a failure tells which of them reached the log.
TEST_F(AnalyticsTest, CredentialsStayOutOfTheLog) {
    AnalyicsClient client(context());
    client.saveNetworkPrefs("<preferences><proxyuser>u</proxyuser><proxypassword>pw-1</proxypassword></preferences>");
    client.updateProxyCredentials("UpdateProxyCredentials", "<proxy><password>pw-2</password></proxy>");
    HostMessage prefs = only("tsrc.analytics.trk.networkPreferences");
    EXPECT_TRUE(prefs.isAsync);
    EXPECT_FALSE(prefs.enableLog);
    HostMessage update = only("UpdateProxyCredentials");
    // Masking concerns the log alone: the receiver still gets the password as it was given.
    EXPECT_EQ(update.xmlData, "<proxy><password>pw-2</password></proxy>");
    EXPECT_TRUE(update.isAsync);
    EXPECT_FALSE(update.enableLog);
    EXPECT_FALSE(h->logged("pw-1"));
    EXPECT_FALSE(h->logged("pw-2"));
    // Shows that masked text was in fact logged; without this the two checks above would also pass
    // if nothing had been written.
    EXPECT_TRUE(h->logged("***"));
}

// The source picks the event and the switch type its visit type: TabClick and OnTabClicked count
// as Userinitiated, ShowTabFromBL as Automatic. Files_UI yields two events, a visit and a subtab
// click, in that order. Home_UI yields none, yet the call still answers "true". Unlike the
// directly tracked events, these carry no Product_ID.
TEST_F(AnalyticsTest, TabVisitsGoThroughTheBusinessLogicApplet) {
    struct Case {
        std::string source, switchType;
        std::vector<std::pair<std::string, Params>> events;
    } cases[] = {
        {"Apps_Files_UI", "TabClick", {{"TSRC_APPS_VISIT", {{"TSRC_VISIT_TYPE", "Userinitiated"}}}}},
        {"Assets_Files", "ShowTabFromBL", {{"TSRC_ASSETS_VISIT", {{"TSRC_VISIT_TYPE", "Automatic"}}}}},
        {"SPanel_UI", "OnTabClicked", {{"TSRC_PLENK_VISIT", {{"TSRC_VISIT_TYPE", "Userinitiated"}}}}},
        {"Files_UI",
         "ShowTabFromBL",
         {{"TSRC_FILES_VISIT", {{"TSRC_VISIT_TYPE", "Automatic"}, {"TSRC_ASSETS_SUBTAB_CLICK_PVALUE", "Files"}}},
          {"TSRC_ASSETS_SUBTAB_CLICK", {{"TSRC_ASSETS_SUBTAB_CLICK_PVALUE", "Files"}}}}},
        {"Home_UI", "TabClick", {}},
    };
    for (const Case& c : cases) {
        h->host().clearTrace();
        EXPECT_EQ(sendTabVisitAnalytics(c.source, c.switchType), "true");
        auto events = rookEvents();
        // Must stop on a mismatch, since the loop uses one index for both lists.
        ASSERT_EQ(events.size(), c.events.size()) << c.source;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].code, c.events[i].first);
            EXPECT_EQ(events[i].params, c.events[i].second) << c.source;
        }
    }
}

TEST_F(AnalyticsTest, BusinessLogicEnvelopeEscapesTheEventOnceMore) {
    context()->homePanelBadgingEnabled = true;
    context()->sendTSIconClickAnalytics("sync<&>");
    HostMessage m = only("SendAnalyticsForRook");
    EXPECT_EQ(m.targetID, "K3Container_BL");
    EXPECT_EQ(m.targetVersion, "1.0");
    EXPECT_EQ(m.sourceID, "K3Container_UINative");
    EXPECT_FALSE(m.isAsync);
    // The event's own markup travels as character data of eventXml.
    EXPECT_NE(m.xmlData.find("&lt;event"), std::string::npos);
    // The less-than sign becomes &lt; in the event and &amp;lt; in the envelope, and the ampersand
    // ends as &amp;amp; in the same way. The search stops before the greater-than sign, which XML
    // text may carry unescaped.
    EXPECT_NE(m.xmlData.find("sync&amp;lt;&amp;amp;"), std::string::npos);
    std::string eventMessage;
    Event e = readEnvelope(m.xmlData, &eventMessage);
    EXPECT_EQ(eventMessage, "tsrc.analytics.trk.sendEvent");
    EXPECT_EQ(e.code, "TSRC_TSICON_CLICKED");
    EXPECT_EQ(e.subCode, "");
    EXPECT_EQ(e.params, (Params{{"State", "sync<&>"}, {"Badging_Enabled", "true"}}));
}

// Through the loaded bundle's processMessage.
TEST(RepairAnalytics, SendsTheNamedEventOrNothing) {
    k3test::HostHarness h(k3test::quietHost());
    ASSERT_TRUE(h.started()) << h.host().error();
    // The source is unescaped when the request is read and escaped again for the event, so
    // menu&amp;x must come out of readEvent as menu&x and not with a doubled entity.
    EXPECT_EQ(h.send("SendRepairAnalytics",
                     "<event><eventName>TSRC_REPAIR</eventName><eventSource>menu&amp;x</eventSource></event>"),
              "true");
    auto sent = h.sent("tsrc.analytics.trk.sendEvent");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].targetID, "Analytics_CoreExt");
    EXPECT_EQ(sent[0].targetVersion, "1.0");
    EXPECT_EQ(sent[0].sourceID, "K3Container_UINative");
    EXPECT_FALSE(sent[0].isAsync);
    Event e = readEvent(sent[0].xmlData);
    EXPECT_EQ(e.code, "TSRC_REPAIR");
    EXPECT_EQ(e.params, (Params{{"source", "menu&x"}}));
    EXPECT_TRUE(h.logged("Inside SendRepairAnalytics. Response from OCE: "));

    // Clearing here lets the last check of this test cover both refused requests: one without an
    // eventSource and one that is not XML. Either answers with the undefined element and sends no
    // event.
    h.host().clearTrace();
    EXPECT_EQ(h.send("SendRepairAnalytics", "<event><eventName>TSRC_REPAIR</eventName></event>"), "<undefined/>");
    EXPECT_TRUE(h.logged("Empty arguments passed to SendRepairAnalytics. Return"));
    EXPECT_EQ(h.send("SendRepairAnalytics", "not xml"), "<undefined/>");
    EXPECT_TRUE(h.sent("tsrc.analytics.trk.sendEvent").empty());
}

// The payload is passed on unchanged to two applets, analytics first, both synchronously. The
// empty payload shows that forwarding does not depend on there being any feature entries. The
// source fields stay blank, unlike those of messages sent through AnalyicsClient.
TEST(UserContext, IsForwardedToAnalyticsAndTheWebUiCore) {
    k3test::HostHarness h(k3test::quietHost());
    ASSERT_TRUE(h.started()) << h.host().error();
    for (const std::string& payload : {std::string(""), std::string("<feature-response><feature-entry id=\"") +
                                                     K3_FEATURE_ID_PREFIX +
                                                     "homePanelBadging\" state=\"ENABLED\"/></feature-response>"}) {
        h.host().clearTrace();
        EXPECT_EQ(h.send("UserContextData", payload), "<undefined/>");
        auto sent = h.sent("UserContextData");
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].targetType, "Applet");
        EXPECT_EQ(sent[0].targetID, "Analytics_CoreExt");
        EXPECT_EQ(sent[0].targetVersion, "1.0");
        EXPECT_EQ(sent[0].sourceID, "");
        EXPECT_EQ(sent[0].sourceVersion, "");
        EXPECT_EQ(sent[0].sourceInstanceID, "");
        EXPECT_FALSE(sent[0].isAsync);
        EXPECT_EQ(sent[0].xmlData, payload);
        EXPECT_EQ(sent[1].targetID, "K3Container_UICore");
        EXPECT_FALSE(sent[1].isAsync);
    }
}

// The badging flag is off when the context starts, so "true" in the event can come only from the
// message handled just before. This covers the whole path from the feature entry, through the
// context's flag, to the event parameter.
TEST_F(AnalyticsTest, UserContextFlagsReachTheStatusItemEvent) {
    MessageObject m;
    m.message = "UserContextData";
    m.xmlData = std::string("<feature-response><feature-entry id=\"") + K3_FEATURE_ID_PREFIX +
                "homePanelBadging\" state=\"ENABLED\"/></feature-response>";
    EXPECT_EQ(gateway()->handleMessage(m), "<undefined/>");
    context()->sendTSIconClickAnalytics("normal");
    EXPECT_EQ(readEnvelope(only("SendAnalyticsForRook").xmlData).params,
              (Params{{"State", "normal"}, {"Badging_Enabled", "true"}}));
}
