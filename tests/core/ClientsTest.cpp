// Records of the clients of the business-logic applet, the command centre and
// the tray-notification applet, as the host receives them.
#include "support/ModuleInProcess.h"

#include "core/CmdCntrClient.h"
#include "core/MessageObject.h"
#include "core/NotificationManagerClient.h"
#include "core/PersonGuid.h"
#include "dialogs/TrayNotificationData.h"
#include "host/HostXml.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

using k3host::HostMessage;

namespace {

// Serves for targets and sources alike. A source has no type, so expectSource ignores that field
// and module() leaves it empty.
struct Address {
    std::string type, id, version, instance;
};

void expectTarget(const HostMessage& m, const Address& a) {
    EXPECT_EQ(m.targetType, a.type);
    EXPECT_EQ(m.targetID, a.id);
    EXPECT_EQ(m.targetVersion, a.version);
    EXPECT_EQ(m.targetInstanceID, a.instance);
}

void expectSource(const HostMessage& m, const Address& a) {
    EXPECT_EQ(m.sourceID, a.id);
    EXPECT_EQ(m.sourceVersion, a.version);
    EXPECT_EQ(m.sourceInstanceID, a.instance);
}

// Element names and texts of the root's children, in order.
std::vector<std::pair<std::string, std::string>> children(const std::string& xml, std::string* rootName = nullptr) {
    std::vector<std::pair<std::string, std::string>> out;
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    // Text that cannot be parsed gives the same empty list as a root without children. A test that
    // expects no children should ask for rootName as well, which stays untouched when parsing
    // fails.
    if (!parser.initWithXMLString(xml) || !parser.getRootNode(root)) return out;
    if (rootName) parser.getNodeTag(root, *rootName);
    int count = 0;
    ODNodeList list = parser.getChildrenNodeList(root, &count);
    for (int i = 0; i < count; ++i) {
        ODNode node = parser.getNodeAtIndexFromNodeList(list, i);
        std::string tag, text;
        parser.getNodeTag(node, tag);
        // The parser returns decoded text, so expectations are written unescaped: a password sent
        // as XML is compared as s3cr<t.
        parser.getNodeValueAtIndexFromNodeList(list, i, text);
        out.emplace_back(tag, text);
    }
    return out;
}

using Children = std::vector<std::pair<std::string, std::string>>;

struct ClientsTest : k3test::ModuleInProcess {
    // The instance ID is read from the host, not written out, because the harness supplies it. The
    // command-centre and tray tests use IDs of their own where the client's identity must differ
    // from the module's.
    Address module() { return {"", "K3Container_UINative", "1.0", h->host().instanceID()}; }
    Address bl() { return {"Applet", "K3Container_BL", "1.0", ""}; }
};

} // namespace

TEST_F(ClientsTest, BusinessLogicRecordsAreStampedWithTheModuleIdentity) {
    ContainerBL containerBL = ApplicationContext::GetInstance()->getContainerBL();
    containerBL.quit();
    containerBL.sendProxyIpCancelToBL("<cancel>x</cancel>");
    containerBL.sendProxyScrimHiddenSignalToBL();

    HostMessage quit = only("Quit");
    expectTarget(quit, bl());
    expectSource(quit, module());
    // quit is sent asynchronously, unlike the two proxy signals below, which expect false.
    EXPECT_TRUE(quit.isAsync);
    EXPECT_TRUE(quit.enableLog);
    EXPECT_FALSE(quit.mainThread);
    EXPECT_EQ(quit.xmlData, "");

    HostMessage cancel = only("ProxyInputCancelled");
    expectTarget(cancel, bl());
    expectSource(cancel, module());
    EXPECT_FALSE(cancel.isAsync);
    EXPECT_EQ(cancel.xmlData, "<cancel>x</cancel>");

    HostMessage scrim = only("ProxyScrimHiddenBroadcast");
    EXPECT_FALSE(scrim.isAsync);
    std::string root;
    // No children and a known root name together show a well-formed empty element; the empty list
    // alone could also mean that parsing failed.
    EXPECT_TRUE(children(scrim.xmlData, &root).empty());
    EXPECT_EQ(root, "proxy-preferences");
}

TEST_F(ClientsTest, TabClickedPayloadIsExact) {
    // Each optional element appears only for its less usual value: updatesAndRequestsView when
    // true, sendTRKEvent when false and then in capitals. So 3, false, true gives just the index,
    // while -1, true, false gives all three elements in this order.
    struct Case {
        int index;
        bool updates, trk;
        std::string payload;
    } cases[] = {
        {3, false, true, "<data><index>3</index></data>"},
        {3, true, true, "<data><index>3</index><updatesAndRequestsView>true</updatesAndRequestsView></data>"},
        {0, false, false, "<data><index>0</index><sendTRKEvent>FALSE</sendTRKEvent></data>"},
        {-1, true, false,
         "<data><index>-1</index><updatesAndRequestsView>true</updatesAndRequestsView>"
         "<sendTRKEvent>FALSE</sendTRKEvent></data>"},
    };
    for (const Case& c : cases) {
        // Drops the previous case's TabClicked, which has the same name and would otherwise be in
        // the trace too.
        h->host().clearTrace();
        ApplicationContext::GetInstance()->getContainerBL().sendMessageToBL(c.index, c.updates, c.trk);
        HostMessage m = only("TabClicked");
        EXPECT_EQ(m.xmlData, c.payload);
        EXPECT_FALSE(m.isAsync);
        expectTarget(m, bl());
        expectSource(m, module());
    }
}

TEST_F(ClientsTest, CallerRecordGetsTargetAndStamp) {
    MessageObject record;
    record.sourceID = "someone else";
    record.message = "OnUILaunch";
    record.isAsync = true;
    record.mainThread = true;
    // Takes the record by reference and writes target and source into it. The caller's object is
    // changed as well as the copy that is sent, and the caller's sourceID is lost.
    ApplicationContext::GetInstance()->getContainerBL().sendMessageToContainerBL(record);
    EXPECT_EQ(record.targetID, "K3Container_BL");
    EXPECT_EQ(record.sourceID, "K3Container_UINative");
    HostMessage m = only("OnUILaunch");
    expectTarget(m, bl());
    expectSource(m, module());
    // Delivery flags stay as the caller set them; only the addressing is filled in.
    EXPECT_TRUE(m.isAsync);
    EXPECT_TRUE(m.mainThread);
}

TEST_F(ClientsTest, CredentialRecordsAreNotForTheLog) {
    ContainerBL containerBL = ApplicationContext::GetInstance()->getContainerBL();
    containerBL.sendProxyDataToBL("ann", "s3cr<t", true);
    HostMessage proxy = only("ProxyDataBroadcast");
    EXPECT_TRUE(proxy.isAsync);
    // The flag travels with the record and tells the host to keep the payload, which holds a
    // password, out of its log.
    EXPECT_FALSE(proxy.enableLog);
    std::string root;
    // The password contains a character that XML reserves, so it comes back whole only if the
    // sender escaped it.
    EXPECT_EQ(children(proxy.xmlData, &root),
              (Children{{"proxy-user", "ann"}, {"proxy-password", "s3cr<t"}, {"fSaveProxyCredentials", "true"}}));
    EXPECT_EQ(root, "proxy-preferences");
    // Looks for the raw password in what was logged, so it covers the module's own lines and not
    // just the flag.
    EXPECT_FALSE(h->logged("s3cr<t"));

    const std::string withPassword =
        "<preferences><proxytype>0</proxytype><passwordneeded>true</passwordneeded>"
        "<proxyuser>ann</proxyuser><proxypassword>pw</proxypassword></preferences>";
    const std::string withoutPassword = "<preferences><proxytype>1</proxytype></preferences>";
    containerBL.saveNetworkPrefs(withPassword);
    containerBL.saveNetworkPrefs(withoutPassword);
    // Records come in sending order: the first has the password, the second does not. Only the
    // first loses its log flag, so ordinary preferences can still be traced.
    auto saved = h->sent("SaveNetworkPrefs");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].xmlData, withPassword);
    EXPECT_FALSE(saved[0].enableLog);
    EXPECT_TRUE(saved[0].isAsync);
    EXPECT_EQ(saved[1].xmlData, withoutPassword);
    EXPECT_TRUE(saved[1].enableLog);
}

TEST_F(ClientsTest, CommandCentreRecordsCarryTheClientIdentity) {
    // Uses inst-1 so that the records can be seen to carry the identity given to the client, not
    // the one the gateway knows.
    CmdCntrClient client(gateway(), CmdCntrClientInfo{"K3Container_UINative", "1.0", "inst-1"});
    const Address source{"", "K3Container_UINative", "1.0", "inst-1"};
    EXPECT_TRUE(client.sendBroadcastMessage("any.tsrc.app.StartedUp", "<x/>"));
    EXPECT_TRUE(client.sendMessageToFluxa("f", ""));
    EXPECT_TRUE(client.sendMessageToTSLibrary("l", ""));
    EXPECT_TRUE(client.sendMessageToTSXProcess("t", ""));
    EXPECT_TRUE(client.sendMessageToCmdCntr("tsrc.app.PingRequest", "<p/>", "ODCS", "2", "i"));

    // The first four methods fix the target ID themselves and leave version and instance empty.
    // sendMessageToCmdCntr passes on all three from its caller, hence ODCS, 2 and i.
    struct Case {
        std::string name, target, version, instance;
    } cases[] = {{"any.tsrc.app.StartedUp", "Broadcast", "", ""},
                 {"f", "FLXA", "", ""},
                 {"l", "LIBS", "", ""},
                 {"t", "TSXP", "", ""},
                 {"tsrc.app.PingRequest", "ODCS", "2", "i"}};
    for (const Case& c : cases) {
        HostMessage m = only(c.name);
        expectTarget(m, {"CmdCtr", c.target, c.version, c.instance});
        expectSource(m, source);
        EXPECT_TRUE(m.isAsync) << c.name;
    }
    EXPECT_EQ(only("any.tsrc.app.StartedUp").xmlData, "<x/>");
}

TEST_F(ClientsTest, CommandCentreGuardsSendNothing) {
    CmdCntrClient client(gateway(), CmdCntrClientInfo{"a", "1.0", ""});
    // An empty message name is refused even though the target and payload are filled in.
    EXPECT_FALSE(client.sendMessageToCmdCntr("", "<x/>", "ODCS", "", ""));
    EXPECT_FALSE(client.sendBroadcastMessage("", ""));
    EXPECT_EQ(client.getAppPath(""), "");
    EXPECT_FALSE(client.launchApp("", true, "", false));
    EXPECT_FALSE(client.isAppInstalled(""));
    EXPECT_FALSE(client.isAppRunning(""));
    // Zero doubles as the answer for no process, so callers cannot tell a refused query from an
    // application that is not running.
    EXPECT_EQ(client.getProcessId(""), 0);
    // Shows that the results above come from checks made before sending, not from replies that
    // happened to be empty.
    EXPECT_TRUE(h->sent().empty());
}

TEST_F(ClientsTest, CommandCentreQueriesReadTheirReplies) {
    CmdCntrClient client(gateway(), CmdCntrClientInfo{"a", "1.0", ""});
    // Both queries get the same reply but read it differently. Running means exactly 1, so the
    // text true counts as false. The process ID skips leading space and stops at the first
    // non-digit: 42abc after a space gives 42, and abc gives 0.
    struct Case {
        std::string reply;
        bool running;
        int pid;
    } cases[] = {{"1", true, 1}, {"true", false, 0}, {"", false, 0}, {" 42abc", false, 42}, {"abc", false, 0}};
    for (const Case& c : cases) {
        h->answer("CmdCtr", "isAppRunning", c.reply);
        h->answer("CmdCtr", "getProcessId", c.reply);
        EXPECT_EQ(client.isAppRunning("app"), c.running) << c.reply;
        EXPECT_EQ(client.getProcessId("app"), c.pid) << c.reply;
    }
    h->answer("CmdCtr", "getAppPath", "/opt/App");
    EXPECT_EQ(client.getAppPath("com.app"), "/opt/App");
    HostMessage path = h->sent("getAppPath").back();
    // A query carries only the target type; the ID, version and instance stay empty.
    expectTarget(path, {"CmdCtr", "", "", ""});
    EXPECT_FALSE(path.isAsync);
    // The specifier is sent as plain text here, whereas launchApp wraps its arguments in XML.
    EXPECT_EQ(path.xmlData, "com.app");

    h->answer("CmdCtr", "isAppInstalled", "1");
    EXPECT_TRUE(client.isAppInstalled("com.app"));
}

TEST_F(ClientsTest, LaunchAppPayloadAndResult) {
    CmdCntrClient client(gateway(), CmdCntrClientInfo{"a", "1.0", ""});
    h->answer("CmdCtr", "launchApp", "0");
    // The last argument chooses an asynchronous launch. This one is synchronous, so the host's 0
    // decides the result.
    EXPECT_FALSE(client.launchApp("com.app", true, "--x <y>", false));
    // The host's answer is still 0, yet an asynchronous launch reports true: the result then says
    // nothing about whether the application started.
    EXPECT_TRUE(client.launchApp("com.app", false, "", true));
    h->answer("CmdCtr", "launchApp", "1");
    EXPECT_TRUE(client.launchApp("com.app", true, "", false));

    auto launches = h->sent("launchApp");
    ASSERT_EQ(launches.size(), 3u);
    std::string root;
    EXPECT_EQ(children(launches[0].xmlData, &root),
              (Children{{"specifier", "com.app"}, {"focus", "1"}, {"cmdLine", "--x <y>"}}));
    EXPECT_EQ(root, "xmlData");
    EXPECT_FALSE(launches[0].isAsync);
    EXPECT_TRUE(launches[1].isAsync);
    // The second child is focus, written as 1 or 0 and not as true or false.
    EXPECT_EQ(children(launches[1].xmlData)[1].second, "0");
}

TEST_F(ClientsTest, TrayNotificationFillsOnlyTheEmptyRouteFields) {
    NotificationManagerClient client(gateway(), NotificationManagerClientInfo{"Me", "2.0", "i9"});
    TrayNotificationData data;
    data.title = "T";
    // Only the ID is given. The client must keep it and fill in version and instance from its own
    // 2.0 and i9.
    data.client.id = "K3Container_BL";
    client.showTrayNotification(data, true, true);
    // The gaps are filled in the caller's object itself, so data can be inspected after the call.
    EXPECT_EQ(data.client.id, "K3Container_BL");
    EXPECT_EQ(data.client.version, "2.0");
    EXPECT_EQ(data.client.instanceId, "i9");

    HostMessage m = only("ShowTrayNotification");
    expectTarget(m, {"Applet", "TrayNotificationManager_CoreExt", "1.0", ""});
    expectSource(m, {"", "Me", "2.0", "i9"});
    EXPECT_TRUE(m.isAsync);
    EXPECT_TRUE(m.mainThread);
    // Parses the payload with the type that wrote it, which checks that the route survives the
    // round trip without fixing the exact XML.
    TrayNotificationData sent(m.xmlData);
    EXPECT_EQ(sent.title, "T");
    EXPECT_EQ(sent.client.id, "K3Container_BL");
    EXPECT_EQ(sent.client.version, "2.0");
    EXPECT_EQ(sent.client.instanceId, "i9");

    client.removeTrayNotification("<id>7</id>", false, false);
    HostMessage removed = only("RemoveTrayNotification");
    expectTarget(removed, {"Applet", "TrayNotificationManager_CoreExt", "1.0", ""});
    // Removal passes the caller's XML through unchanged and adds no route.
    EXPECT_EQ(removed.xmlData, "<id>7</id>");
    EXPECT_FALSE(removed.isAsync);
}

TEST_F(ClientsTest, ContextTrayClientCarriesTheModulesIdentityOnceInitialised) {
    // Made again when the gateway has learnt the identity, so that a click on a
    // notification without a route of its own comes back to the module.
    TrayNotificationData data;
    h->answer("TrayNotificationManager_CoreExt", "ShowTrayNotification", "shown");
    EXPECT_EQ(ApplicationContext::GetInstance()->notificationManagerClient->showTrayNotification(data, false, false),
              "shown");
    HostMessage m = only("ShowTrayNotification");
    expectSource(m, module());
    // The route was left empty, so here the ID and instance both come from the module's identity.
    EXPECT_EQ(data.client.id, "K3Container_UINative");
    EXPECT_EQ(data.client.instanceId, h->host().instanceID());
}

TEST_F(ClientsTest, PersonGuidIsHandedOverEscaped) {
    h->answer("K3Prefs_CoreExt", "SetPersonGuid", "Success");
    EXPECT_TRUE(setPersonGuidInCoreExt("K3Prefs_CoreExt", "AB-12", false));
    HostMessage m = only("SetPersonGuid");
    expectTarget(m, {"Applet", "K3Prefs_CoreExt", "1.0", ""});
    expectSource(m, module());
    EXPECT_FALSE(m.isAsync);
    // Here the exact text is compared, which fixes the root name that the receiver gets.
    EXPECT_EQ(m.xmlData, "<k3prefs><pguid>AB-12</pguid></k3prefs>");
    EXPECT_TRUE(h->logged("setPersonGuidInCoreExt responseXML => Success"));

    // The value imitates markup. Unescaped, it would close pguid early and add an appID element;
    // the check below therefore wants a single child holding the whole text.
    EXPECT_TRUE(setPersonGuidInCoreExt("Analytics_CoreExt", "x</pguid><appID>y</appID><pguid>", true));
    HostMessage evil = h->sent("SetPersonGuid").back();
    EXPECT_TRUE(evil.isAsync);
    EXPECT_EQ(children(evil.xmlData), (Children{{"pguid", "x</pguid><appID>y</appID><pguid>"}}));

    // What XML cannot carry arrives as U+FFFD, so the receiver can still parse it.
    EXPECT_TRUE(setPersonGuidInCoreExt("K3Prefs_CoreExt", "AB\x01-\xff", false));
    EXPECT_EQ(children(h->sent("SetPersonGuid").back().xmlData),
              (Children{{"pguid", "AB\xEF\xBF\xBD-\xEF\xBF\xBD"}}));
    // The replacement changes the value, so it must leave a log line even though the call
    // succeeds.
    EXPECT_TRUE(h->logged("SetPersonGuid...value holds characters that XML cannot carry"));
}
