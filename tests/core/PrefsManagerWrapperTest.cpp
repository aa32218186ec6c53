// The preference-store client against the host's store, and the local
// configuration it reads.
#include "support/ModuleInProcess.h"

#include "core/PrefsManagerWrapper.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using k3host::HostMessage;

namespace {

using Children = std::vector<std::pair<std::string, std::string>>;

// Flattens the root's direct children into tag and text pairs in document order, so that one
// comparison checks names, values and order together. XML that does not parse gives an empty list,
// which matches no expected request because every one of them carries at least appID.
Children children(const std::string& xml) {
    Children out;
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!parser.initWithXMLString(xml) || !parser.getRootNode(root)) return out;
    std::string rootName;
    parser.getNodeTag(root, rootName);
    // Checked here so that every request read through this helper has its root element verified as
    // well; a mismatch is reported and the children are still collected.
    EXPECT_EQ(rootName, "k3prefs");
    int count = 0;
    ODNodeList list = parser.getChildrenNodeList(root, &count);
    for (int i = 0; i < count; ++i) {
        std::string tag, text;
        parser.getNodeTag(parser.getNodeAtIndexFromNodeList(list, i), tag);
        parser.getNodeValueAtIndexFromNodeList(list, i, text);
        out.emplace_back(tag, text);
    }
    return out;
}

// The values set here are the ones the request test expects to find again on each sent message. No
// target instance is set, and that test expects an empty one.
PrefsManagerClientInfo info(const std::string& appID, bool encrypted = false) {
    PrefsManagerClientInfo i;
    i.sourceID = "K3Container_UINative";
    i.sourceVersion = "1.0";
    i.sourceInstanceID = "inst";
    i.targetID = "K3Prefs_CoreExt";
    i.targetVersion = "1.0";
    i.appID = appID;
    i.encrypted = encrypted;
    return i;
}

struct PrefsTest : k3test::ModuleInProcess {
    PrefsManagerWrapper prefs() { return PrefsManagerWrapper(gateway(), info("com.orbel.tsrc")); }
    // The stream is a temporary, so the text is flushed and the file closed before the function
    // returns. Opening truncates, so a second call replaces the whole configuration instead of
    // adding to it.
    void writeLocalConfig(const std::string& xml) {
        std::ofstream(h->host().preferences().localConfigFile()) << xml;
    }
};

} // namespace

// The calls below must stay in the same order as the table of cases, because the sent messages are
// matched to it by index.
TEST_F(PrefsTest, RequestsNameTheirChildrenInOrder) {
    PrefsManagerWrapper wrapper(gateway(), info("dom", true));
    std::string value;
    // The last argument asks for the global store. When it is false the request has no "global"
    // child at all; when it is true the child is added at the end.
    wrapper.getValue("k", "d", value, false);
    wrapper.getValue("k", "d", value, true);
    // The third argument is persist and the fourth is global. Unlike global, persist is written
    // even when false, so (false, false) gives persist "false" and no global child, while (true,
    // true) gives both as "true".
    wrapper.setValue("k", "v", false, false);
    wrapper.setValue("k", "v", true, true);
    wrapper.clearPrefCache(false);
    wrapper.clearPrefCache(true);
    wrapper.save();
    wrapper.getTSRCConfigXmlPath(value);

    struct Case {
        std::string message;
        Children children;
    } cases[] = {
        {"GetValue", {{"appID", "dom"}, {"key", "k"}, {"default", "d"}, {"encrypted", "true"}}},
        {"GetValue", {{"appID", "dom"}, {"key", "k"}, {"default", "d"}, {"encrypted", "true"}, {"global", "true"}}},
        {"SetValue", {{"appID", "dom"}, {"key", "k"}, {"value", "v"}, {"encrypted", "true"}, {"persist", "false"}}},
        {"SetValue",
         {{"appID", "dom"}, {"key", "k"}, {"value", "v"}, {"encrypted", "true"}, {"persist", "true"}, {"global", "true"}}},
        {"ClearPrefCache", {{"appID", "dom"}, {"encrypted", "true"}}},
        {"ClearPrefCache", {{"appID", "dom"}, {"encrypted", "true"}, {"global", "true"}}},
        {"Save", {{"appID", "dom"}}},
        {"GetLocalConfigXmlPath", {{"appID", "dom"}}},
    };
    auto sent = h->sent();
    // This has to stop the test on a mismatch, since the loop runs over the sent messages and
    // would index past the end of the table if there were more of them.
    ASSERT_EQ(sent.size(), std::size(cases));
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(cases[i].message);
        EXPECT_EQ(sent[i].message, cases[i].message);
        EXPECT_EQ(children(sent[i].xmlData), cases[i].children);
        // Sent as filled: the wrapper's own source, not the gateway's stamp.
        EXPECT_EQ(sent[i].targetType, "Applet");
        EXPECT_EQ(sent[i].targetID, "K3Prefs_CoreExt");
        EXPECT_EQ(sent[i].targetVersion, "1.0");
        EXPECT_EQ(sent[i].targetInstanceID, "");
        EXPECT_EQ(sent[i].sourceID, "K3Container_UINative");
        EXPECT_EQ(sent[i].sourceInstanceID, "inst");
        EXPECT_FALSE(sent[i].isAsync);
    }
}

TEST_F(PrefsTest, StoreRepliesAreTakenAsTheyCome) {
    PrefsManagerWrapper wrapper = prefs();
    std::string value = "untouched";
    EXPECT_TRUE(wrapper.getValue("unset", "fallback", value, false));
    EXPECT_EQ(value, "fallback");  // the store answers the default

    // Scripts an empty reply in place of the store's own answer, to tell a default chosen by the
    // store from one filled in by the wrapper.
    h->answer("K3Prefs_CoreExt", "GetValue", "");
    EXPECT_TRUE(wrapper.getValue("k", "fallback", value, false));
    EXPECT_EQ(value, "");  // verbatim: the module does not substitute the default

    // A write that is not stored is logged with its key and the store's answer.
    for (const char* reply : {"success", " Success", "", "Failure"}) {
        // Only the exact text "Success" counts as stored. Wrong case, a leading space, an empty
        // reply and another word must each make both setValue and save return false.
        h->answer("K3Prefs_CoreExt", "SetValue", reply);
        h->answer("K3Prefs_CoreExt", "Save", reply);
        // Cleared in each round so that the count below covers this reply alone.
        h->host().log().clear();
        EXPECT_FALSE(wrapper.setValue("k", "v", true, false)) << reply;
        EXPECT_FALSE(wrapper.save()) << reply;
        // An entry counts when it has level 40, names the key and holds the reply in quotes. For
        // the empty reply that means searching for two adjacent quotes. A message about the failed
        // save does not match, as the text must contain "SetValue of k".
        int warnings = 0;
        for (const auto& e : h->host().log().entries())
            if (e.level == 40 && e.text.find("SetValue of k") != std::string::npos &&
                e.text.find(std::string("\"") + reply + "\"") != std::string::npos)
                ++warnings;
        EXPECT_EQ(warnings, 1) << reply;
    }
    h->answer("K3Prefs_CoreExt", "SetValue", "Success");
    h->host().log().clear();
    EXPECT_TRUE(wrapper.setValue("k", "v", true, false));
    // A stored write must leave nothing at level 40 or above, the level at which the failed writes
    // were logged.
    for (const auto& e : h->host().log().entries()) EXPECT_LT(e.level, 40) << e.text;
    // With the store set to give no reply, clearPrefCache still returns true, so its result does
    // not confirm that the cache was cleared.
    h->standIn("K3Prefs_CoreExt").noReply("ClearPrefCache");
    EXPECT_TRUE(wrapper.clearPrefCache(false));
}

// Writes opposite values under one key and one app ID. If the global flag were lost on the way,
// the second write would replace the first and both reads would agree. The empty defaults cannot
// pass for either value.
TEST_F(PrefsTest, ValuesPerUserAndGlobalAreApart) {
    PrefsManagerWrapper wrapper = prefs();
    ASSERT_TRUE(wrapper.setValue("launchAtLogin", "true", true, false));
    ASSERT_TRUE(wrapper.setValue("launchAtLogin", "false", true, true));
    std::string user, global;
    wrapper.getValue("launchAtLogin", "", user, false);
    wrapper.getValue("launchAtLogin", "", global, true);
    EXPECT_EQ(user, "true");
    EXPECT_EQ(global, "false");
}

// One host stand-in process after another on the same data folder.
TEST(PrefsPersistence, ValueWrittenThroughTheModuleSurvivesAHostRestart) {
    std::string pattern = (std::filesystem::temp_directory_path() / "k3prefs-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer it is given, so pattern holds the real
    // folder name only after this call. That is why it needs writable data and why the name is
    // copied afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string dataFolder = pattern;

    // Runs the body against a fresh host on the shared folder. The gateway is fetched only after
    // initialize has succeeded, and finalize runs while the host still exists, since the host is
    // destroyed when the lambda returns. A failed assertion leaves just this lambda, so the body
    // is then skipped.
    auto withHost = [&](const std::function<void(PrefsManagerWrapper&)>& body) {
        k3host::HostOptions options;
        options.dataFolder = dataFolder;
        options.serviceHub = false;
        k3host::Host host(options);
        ASSERT_TRUE(host.start()) << host.error();
        ASSERT_EQ(HostBoundary::initialize(host.commandLineXml().c_str(), host.callbacks()), 0);
        PrefsManagerWrapper wrapper(ApplicationContext::GetInstance()->getExternalGateway(),
                                    info("com.orbel.tsrc"));
        body(wrapper);
        HostBoundary::finalize();
    };
    // The value is written with persist set and then saved, before this host goes away.
    withHost([](PrefsManagerWrapper& wrapper) {
        EXPECT_TRUE(wrapper.setValue("quitShownToUser", "true", true, false));
        EXPECT_TRUE(wrapper.save());
    });
    withHost([](PrefsManagerWrapper& wrapper) {
        std::string value;
        // The default is the opposite of the stored value, so a value lost in the restart would be
        // answered as "false" and fail the next check.
        EXPECT_TRUE(wrapper.getValue("quitShownToUser", "false", value, false));
        EXPECT_EQ(value, "true");
    });
    // The overload taking an error code does not throw on a file system error, so a failed
    // clean-up does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dataFolder, ec);
}

// Covers which entries are taken from the file and which of several duplicates wins. The namespace
// "tsrc.container" appears twice: its second block may add "Added" but must not replace
// ManageAccountURL.
TEST_F(PrefsTest, LocalConfigurationKeepsTheFirstValueOfEveryName) {
    writeLocalConfig(R"(<?xml version="1.0"?>
<K3Config>
  <config>
    <namespace name="tsrc.container">
      <!-- account links -->
      <property name="ManageAccountURL">https://account.example/manage?a=1&amp;b=2</property>
      <property name="ProfilePicURL"><pic size="2"/></property>
      <property name="Empty"></property>
      <property>no name</property>
    </namespace>
    <namespace>ignored without a name<property name="x">y</property></namespace>
    <namespace name="empty"/>
    <namespace name="tsrc.container">
      <property name="ManageAccountURL">second</property>
      <other name="Added">new</other>
    </namespace>
  </config>
  <redirections>
    <hostRedirections>
      <link><from>https://a.example</from><to>https://b.example</to></link>
      <link><from>https://a.example</from><to>https://c.example</to></link>
      <link><from>d.example:8080</from><to>e.example:9090</to></link>
      <link><from>f.example</from><to></to></link>
      <link><to>g.example</to></link>
    </hostRedirections>
  </redirections>
</K3Config>)");
    PrefsManagerWrapper wrapper = prefs();
    ASSERT_TRUE(wrapper.initLocalConfig());
    // Values come back as raw markup: "&amp;" is not decoded and a nested element is returned as
    // its text. An empty property yields the caller's default. A property without a name is kept
    // under the empty name, whereas a namespace without a name is dropped entirely. The element's
    // tag does not matter, as <other> shows.
    struct Case {
        std::string space, name, value;
    } cases[] = {
        {"tsrc.container", "ManageAccountURL", "https://account.example/manage?a=1&amp;b=2"},
        {"tsrc.container", "ProfilePicURL", "<pic size=\"2\"/>"},
        {"tsrc.container", "Empty", "default"},
        {"tsrc.container", "", "no name"},
        {"tsrc.container", "Added", "new"},
        {"empty", "x", "default"},
        {"", "x", "default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapper.getNamespaceProperty(c.space, c.name, "default"), c.value) << c.space << "/" << c.name;
    // A null default is allowed and reads as an empty string.
    EXPECT_EQ(wrapper.getNamespaceProperty("none", "x", nullptr), "");

    // Two links share this source and the first one wins, giving b.example and not c.example. The
    // path and query are carried over unchanged.
    EXPECT_EQ(wrapper.getRedirectionUrl("https://a.example/p?q=1"), "https://b.example/p?q=1");
    // A link whose target is empty is no redirection, so the URL comes back as it went in.
    EXPECT_EQ(wrapper.getRedirectionUrl("http://f.example/p"), "http://f.example/p");

    // Read again after the file changed: only new names are taken.
    writeLocalConfig(R"(<K3Config><config><namespace name="tsrc.container">
      <p name="ManageAccountURL">changed</p><p name="Later">later</p></namespace></config></K3Config>)");
    // A second load merges into what is already held: the changed ManageAccountURL is ignored and
    // the new name Later is added.
    ASSERT_TRUE(wrapper.initLocalConfig());
    EXPECT_EQ(wrapper.getNamespaceProperty("tsrc.container", "ManageAccountURL", ""),
              "https://account.example/manage?a=1&amp;b=2");
    EXPECT_EQ(wrapper.getNamespaceProperty("tsrc.container", "Later", ""), "later");
}

TEST_F(PrefsTest, LocalConfigurationFailuresLeaveTheMapsAlone) {
    // A valid configuration is loaded first, so there is a known value that the failed loads could
    // damage.
    writeLocalConfig("<K3Config><config><namespace name=\"n\"><p name=\"a\">1</p></namespace></config></K3Config>");
    PrefsManagerWrapper wrapper = prefs();
    ASSERT_TRUE(wrapper.initLocalConfig());
    const std::string missing = h->path("host/missing.xml");
    const std::string broken = h->path("host/broken.xml");
    std::ofstream(broken) << "<K3Config><config>";
    // The file's path is taken from the <output> element of the store's reply. The replies fail at
    // successive stages: not XML, no output element, an empty one, a path to a file that was never
    // created, and a path to a file whose XML is cut short.
    for (const std::string& reply : {std::string("not xml"), std::string("<r/>"), std::string("<r><output/></r>"),
                                     "<r><output>" + missing + "</output></r>",
                                     "<r><output>" + broken + "</output></r>"}) {
        h->answer("K3Prefs_CoreExt", "GetLocalConfigXmlPath", reply);
        EXPECT_FALSE(wrapper.initLocalConfig()) << reply;
    }
    EXPECT_EQ(wrapper.getNamespaceProperty("n", "a", ""), "1");
}

// A link's source can be a full address with path, a scheme and host with port, or a bare host.
// Each form is matched against a different portion of the URL.
TEST_F(PrefsTest, RedirectionsByWholeBaseSchemeAndHostOrHostAlone) {
    writeLocalConfig(R"(<K3Config><redirections><hostRedirections>
      <link><from>https://x.example/login</from><to>https://y.example/signin</to></link>
      <link><from>https://s.example:8443</from><to>https://t.example</to></link>
      <link><from>h.example</from><to>k.example</to></link>
    </hostRedirections></redirections></K3Config>)");
    PrefsManagerWrapper wrapper = prefs();
    ASSERT_TRUE(wrapper.initLocalConfig());
    // The full address is compared without the query, so "login?next=1" becomes "signin?next=1". A
    // scheme and host match keeps the path: ":8443/a/b?c=d" ends as "t.example/a/b?c=d". A bare
    // host is replaced wherever it occurs, including inside the query, and works with another
    // scheme or none. A URL that matches no link is returned unchanged.
    struct Case {
        std::string url, expected;
    } cases[] = {
        {"", ""},
        {"https://x.example/login?next=1", "https://y.example/signin?next=1"},
        {"https://x.example/login", "https://y.example/signin"},
        {"https://s.example:8443/a/b?c=d", "https://t.example/a/b?c=d"},
        {"ftp://h.example/p?back=h.example", "ftp://k.example/p?back=k.example"},
        {"h.example/p", "k.example/p"},
        {"https://other.example/p", "https://other.example/p"},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapper.getRedirectionUrl(c.url), c.expected) << c.url;
}

TEST(PrefsUrlParts, ProtocolAndHostWithPort) {
    struct Case {
        std::string url, protocol, host;
    } cases[] = {
        {"", "", ""},
        {"https://h:1/p?q", "https://", "h:1"},
        {"h:1/p", "http://", "h:1"},
        {"justhost", "http://", "justhost"},
        {"a://b://c/d", "a://", "b:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrefsManagerWrapper::getProtocolFromURL(c.url), c.protocol) << c.url;
        EXPECT_EQ(PrefsManagerWrapper::getHostNameWithPortFromURL(c.url), c.host) << c.url;
    }
}
