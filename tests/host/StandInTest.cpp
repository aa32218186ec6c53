// The applet stand-ins: what they answer to the module's requests and what they keep.
#include "host/HostXml.h"
#include "support/HostHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using k3host::HostMessage;

namespace {

// Sends requests to the host's built-in applets inside the test process and compares their replies
// as text. The preference and localisation tests use a harness whose module is not started, since
// they address the applets directly; the command centre and tray tests need the running echo
// module as a receiver. Requests go through the host's route call, mostly by way of a helper that
// turns the optional reply into a string. Work queued for the main thread moves only when a test
// pumps the harness, so checks on such deliveries come after the pumps.
HostMessage request(const std::string& target, const std::string& name, const std::string& xml) {
    HostMessage m;
    m.targetType = "Applet";
    m.targetID = target;
    m.targetVersion = "1.0";
    m.sourceID = "K3Container_UINative";
    m.sourceVersion = "1.0";
    m.message = name;
    m.xmlData = xml;
    return m;
}

// A missing reply becomes "(null)", so it differs from an empty one and shows up readably in a
// failed comparison.
std::string ask(k3host::Host& host, const std::string& target, const std::string& name, const std::string& xml) {
    k3host::Reply r = host.route(request(target, name, xml));
    return r ? *r : "(null)";
}

// The service hub is switched off because these tests spawn no service process; broadcasts that
// would come from it are published by hand.
k3test::HarnessOptions startedEcho() {
    k3test::HarnessOptions o;
    o.modulePath = k3test::echoModulePath();
    o.serviceHub = false;
    return o;
}

// Differs from startedEcho only in start, so both kinds of harness load the same module.
k3test::HarnessOptions unstarted() {
    k3test::HarnessOptions o = startedEcho();
    o.start = false;
    return o;
}

const char* kPrefs = "K3Prefs_CoreExt";

} // namespace

TEST(PreferenceStoreStandIn, ValuesSetWithPersistSurviveARestartOfTheHost) {
    // Used here only for its scratch folder; the hosts under test are the two created below.
    k3test::HostHarness h(unstarted());
    k3host::HostOptions again;
    again.modulePath = k3test::echoModulePath();
    // Both hosts share this folder, which is the only link between them: what the second one knows
    // must have come from disk.
    again.dataFolder = h.path("prefs");
    {
        // The inner block destroys the first host before the file is read and the second host is
        // built.
        k3host::Host first(again);
        EXPECT_EQ(ask(first, kPrefs, "SetValue",
                      "<k3prefs><appID>GeneralDomain</appID><key>launchAtLogin</key><value>false &amp; more</value>"
                      "<encrypted>false</encrypted><persist>true</persist><global>true</global></k3prefs>"),
                  "Success");
        EXPECT_EQ(ask(first, kPrefs, "SetValue",
                      "<k3prefs><appID>GeneralDomain</appID><key>session</key><value>x</value>"
                      "<encrypted>false</encrypted><persist>false</persist></k3prefs>"),
                  "Success");
        EXPECT_EQ(ask(first, kPrefs, "SetValue",
                      "<k3prefs><appID>GeneralDomain</appID><key>token</key><value>s3cret</value>"
                      "<encrypted>true</encrypted><persist>true</persist></k3prefs>"),
                  "Success");
        // In memory the encrypted value is readable in plain form; the check on the file below
        // shows that the plain text does not reach the disk.
        EXPECT_EQ(first.preferences().value("GeneralDomain", "token", false), "s3cret");
        EXPECT_EQ(ask(first, kPrefs, "Save", "<k3prefs><appID>GeneralDomain</appID></k3prefs>"), "Success");
    }
    std::ifstream file(again.dataFolder + "/Preferences.xml");
    // Stream buffer iterators copy every byte, white space included. The extra parentheses keep
    // the line from being parsed as a function declaration.
    const std::string onDisk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // This check gives the next one its meaning: with a missing or empty file, the search for the
    // secret would find nothing and pass.
    EXPECT_NE(onDisk.find("launchAtLogin"), std::string::npos);
    EXPECT_EQ(onDisk.find("s3cret"), std::string::npos);
    k3host::Host second(again);
    const std::string global = "<k3prefs><appID>GeneralDomain</appID><key>launchAtLogin</key><default>true</default>"
                               "<encrypted>false</encrypted><global>true</global></k3prefs>";
    // The value was sent as "false &amp; more" and comes back with a bare ampersand, so it
    // survives both the XML decoding and the trip through the file.
    EXPECT_EQ(ask(second, kPrefs, "GetValue", global), "false & more");
    // The same key per user is another value: the default comes back.
    EXPECT_EQ(ask(second, kPrefs, "GetValue",
                  "<k3prefs><appID>GeneralDomain</appID><key>launchAtLogin</key><default>true</default>"
                  "<encrypted>false</encrypted></k3prefs>"),
              "true");
    // Not persisted: gone with the first host.
    EXPECT_FALSE(second.preferences().value("GeneralDomain", "session", false).has_value());
}

TEST(PreferenceStoreStandIn, AnswersTheOtherRequestsOfTheModule) {
    k3test::HostHarness h(unstarted());
    k3host::Host& host = h.host();
    // A payload that does not parse still gets a reply, "Failure", not a null one.
    EXPECT_EQ(ask(host, kPrefs, "SetValue", "not xml"), "Failure");
    EXPECT_EQ(ask(host, kPrefs, "ClearPrefCache", "<k3prefs><appID>GeneralDomain</appID></k3prefs>"), "Success");
    EXPECT_EQ(ask(host, kPrefs, "SetPersonGuid", "<k3prefs><pguid>ABC-1</pguid></k3prefs>"), "Success");
    EXPECT_EQ(host.preferences().personGuid(), "ABC-1");

    // The local configuration path: an XML reply whose output names a readable file.
    k3host::HostXml reply(ask(host, kPrefs, "GetLocalConfigXmlPath", "<k3prefs><appID>GeneralDomain</appID></k3prefs>"));
    ASSERT_TRUE(reply.ok());
    std::ifstream file(reply.text("output"));
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("<K3Config>"), std::string::npos);
    EXPECT_EQ(host.preferences().count("ClearPrefCache"), 1u);
}

TEST(LocalisationStandIn, AnswersKeysFromTheStringTableOfTheLocale) {
    k3test::HostHarness h(unstarted());
    k3host::LocalisationApplet& loc = h.host().localisation();
    // An output file stream does not create missing folders, so the folder has to exist before the
    // table is written.
    std::filesystem::create_directories(h.path("host/Localization"));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the applet can be asked for a key.
    std::ofstream(loc.tableFile("de_DE")) << "<strings><string key=\"$$$/TSRC/Quit\">Beenden</string>"
                                             "<string key=\"$$$/TSRC/Help\">Hilfe &amp; Support</string></strings>";
    loc.setLocale("de_DE");
    k3host::Host& host = h.host();

    struct Case {
        const char* keys;
        const char* reply;
    };
    // A known key gives its text, and an unknown one gives <undefined/> when nothing else
    // resolves. Text after "=" serves as the default for an unknown key, while toLocalize repeats
    // the whole input. In the mixed request the missing key is left out, the other two keep their
    // order, and the ampersand is escaped again in the reply.
    const Case cases[] = {
        {"<data>$$$/TSRC/Quit</data>", "<localizedData><data toLocalize=\"$$$/TSRC/Quit\">Beenden</data></localizedData>"},
        {"<data>$$$/TSRC/Missing</data>", "<undefined/>"},
        {"<data>$$$/TSRC/Missing=Default text</data>",
         "<localizedData><data toLocalize=\"$$$/TSRC/Missing=Default text\">Default text</data></localizedData>"},
        {"<data>$$$/TSRC/Quit</data><data>$$$/TSRC/Missing</data><data>$$$/TSRC/Help</data>",
         "<localizedData><data toLocalize=\"$$$/TSRC/Quit\">Beenden</data>"
         "<data toLocalize=\"$$$/TSRC/Help\">Hilfe &amp; Support</data></localizedData>"},
    };
    for (const auto& c : cases) {
        // Starting from a std::string makes each following + a string concatenation; two char
        // pointers cannot be added.
        const std::string payload = std::string("<localize><appletID>K3Container_BL</appletID><appletVersion>1.0</appletVersion>"
                                                "<path>x</path><localizeData>") +
                                    c.keys + "</localizeData></localize>";
        EXPECT_EQ(ask(host, "LocManager_CoreExt", "LocalizeData", payload), c.reply) << c.keys;
    }
    EXPECT_EQ(ask(host, "LocManager_CoreExt", "GetLocaleForApplet", "<localize/>"), "de_DE");
}

TEST(CommandCentreStandIn, BroadcastsReachSubscribersOnTheThreadTheyAskedFor) {
    k3test::HostHarness h(startedEcho());
    ASSERT_TRUE(h.started());
    k3host::Host& host = h.host();

    // The first type opts out of the main thread, while the second leaves the attribute out and so
    // gets the default, delivery through the main loop.
    HostMessage reg = request("", "TSRC.CmdCntr.registerMsg",
                              "<msgTypes><msgType sendMessageViaMainThread=\"false\">any.odcs.app.Launched</msgType>"
                              "<msgType>any.tsrc.app.StartedUp</msgType></msgTypes>");
    // request() fills in "Applet" as the target type, so messages for the command centre have to
    // replace it.
    reg.targetType = "CmdCtr";
    reg.isAsync = true;
    host.route(reg);
    // The command centre takes records at once, not through the main loop.
    EXPECT_TRUE(host.commandCentre().isSubscribed("any.odcs.app.Launched"));
    h.pump();
    ASSERT_EQ(host.commandCentre().subscriptions().size(), 2u);

    // Off the main thread: delivered at once on the publishing thread.
    std::thread([&] { host.commandCentre().publish("any.odcs.app.Launched", "", "ODCS"); }).join();
    // On the main thread: waits for the loop.
    HostMessage startedUp = request("Broadcast", "any.tsrc.app.StartedUp", "<x/>");
    startedUp.targetType = "CmdCtr";
    startedUp.isAsync = true;
    host.route(startedUp);

    // The Launched check right below runs with no pump since the publish. It can pass only because
    // the delivery was finished when the publishing thread was joined.
    auto delivered = [&](const std::string& name) { return !h.delivered(name).empty(); };
    EXPECT_TRUE(delivered("any.odcs.app.Launched"));
    h.pump();  // the broadcast itself
    h.pump();  // its delivery to the subscriber
    EXPECT_TRUE(delivered("any.tsrc.app.StartedUp"));
    // The source is the one given to publish, and the target is the sourceID of the registration,
    // which is how a subscription is tied to its receiver.
    for (const auto& m : h.delivered("any.odcs.app.Launched")) {
        EXPECT_EQ(m.sourceID, "ODCS");
        EXPECT_EQ(m.targetID, "K3Container_UINative");
    }
    // Deliveries the host makes are not the module's traffic.
    EXPECT_TRUE(h.sent("any.odcs.app.Launched").empty());
    // A type nobody asked for reaches nobody.
    EXPECT_EQ(host.commandCentre().publish("any.tsrc.app.SignedIn", "", "K3Container_BL"), 0);
}

TEST(TrayNotificationStandIn, AClickSendsTheActionToTheReplyRoute) {
    k3test::HostHarness h(startedEcho());
    ASSERT_TRUE(h.started());
    k3host::Host& host = h.host();
    auto& tray = host.trayNotifications();

    // The route ends up as the id in ActionReceiverClientInfo and decides who gets the click; the
    // action becomes the name of the message sent there.
    auto show = [&](const std::string& id, const std::string& action, const std::string& route) {
        return ask(host, "TrayNotificationManager_CoreExt", "ShowTrayNotification",
                   "<TrayNotificationData><iconType>info</iconType><title>T</title><message>M</message>"
                   "<notificationID>" + id + "</notificationID><onActionMessage>" + action +
                       "</onActionMessage><context>ctx</context><ActionReceiverClientInfo><id>" + route +
                       "</id><version>1.0</version><instanceId></instanceId></ActionReceiverClientInfo>"
                       "</TrayNotificationData>");
    };
    EXPECT_EQ(show("n1", "Echo", "K3Container_UINative"), "true");
    EXPECT_EQ(show("n2", "OnNotificationClicked", "K3Container_BL"), "true");
    EXPECT_EQ(show("n3", "", "K3Container_BL"), "true");
    // n3 has no action and is shown all the same; the lack of one matters only when it is clicked.
    ASSERT_EQ(tray.showing().size(), 3u);

    // The module's own route: its echo handler answers with the notification's XML.
    auto reply = tray.click("n1");
    // Two layers: the outer optional says whether there was a click at all, the inner one whether
    // the receiver gave a reply.
    ASSERT_TRUE(reply.has_value());
    ASSERT_TRUE(reply->has_value());
    EXPECT_NE((*reply)->find("<notificationID>n1</notificationID>"), std::string::npos);
    ASSERT_TRUE(tray.click("n2").has_value());
    auto got = h.standIn("K3Container_BL").last("OnNotificationClicked");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->sourceID, "TrayNotificationManager_CoreExt");
    // No action, or nothing showing by that ID: no click.
    EXPECT_FALSE(tray.click("n3").has_value());
    // n1 was showing before and had an action, so this fails only because its first click took it
    // off the list.
    EXPECT_FALSE(tray.click("n1").has_value());

    // An empty list afterwards also shows that the click on n2 removed it, since only n3 is
    // removed by request.
    ask(host, "TrayNotificationManager_CoreExt", "RemoveTrayNotification", "<x><notificationID>n3</notificationID></x>");
    EXPECT_TRUE(tray.showing().empty());
}
