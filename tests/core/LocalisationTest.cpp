// Localised texts, the display strings, the locale and the property queries,
// against the host's localisation applet.
#include "support/ModuleInProcess.h"

#include "core/DisplayData.h"
#include "core/LocManager.h"
#include "core/MessageObject.h"
#include "platform/Settings.h"
#include "utils/LogText.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

using k3host::HostMessage;

namespace {

// A document that does not parse gives the empty string the result starts as, so an expectation of
// "" cannot tell a missing document from an empty element.
std::string text(const std::string& xml, const std::string& query) {
    BrennUtils::XMLParser parser;
    std::string out;
    if (parser.initWithXMLString(xml)) parser.stringValueForXQuery(query, out);
    return out;
}

// The keys a localisation request asks for. A payload that does not parse gives an empty list,
// which fails the comparison with the expected keys instead of slipping through.
std::vector<std::string> keysOf(const HostMessage& request) {
    std::vector<std::string> keys;
    BrennUtils::XMLParser parser;
    if (parser.initWithXMLString(request.xmlData))
        parser.stringValueListForXQuery("/localize/localizeData/data", keys, nullptr);
    return keys;
}

// The host application lives at <root>/<folder>/Container.app.
void placeHostApplication(const std::string& root, const std::string& folder) {
    // This changes a setting the whole process shares, so the tests call it before their first
    // request. The dictionary is expected beside the folder, not inside it: with "opt/Orbel" the
    // requests name <root>/opt/TSR/resource/Dictionary.
    k3platform::settings().mainExecutable = root + "/" + folder + "/Container.app/Contents/MacOS/Container";
}

// Runs the module's code inside the test process, so a test can read and set the
// ApplicationContext directly while the harness answers and records what the module sends to its
// peers.
struct LocalisationTest : k3test::ModuleInProcess {
    std::string root() { return k3platform::settings().systemRoot; }
    // A message handled by the module's dispatcher in this process.
    std::string handle(const std::string& name, const std::string& xmlData = "") {
        // The message goes straight to the gateway's handler, and the result is the handler's own
        // reply text. Source fields and the async flag keep their defaults.
        MessageObject m;
        m.targetType = "Applet";
        m.targetID = "K3Container_UINative";
        m.message = name;
        m.xmlData = xmlData;
        return gateway()->handleMessage(m);
    }
};

} // namespace

TEST(DisplayDataTable, HasOneHundredAndSixFieldsWithTheirOwnKeys) {
    const auto& table = DisplayData::fieldKeys();
    EXPECT_EQ(table.size(), 106u);
    // Two separate checks share this loop. The set shrinks if two entries have the same key, and
    // writing each key through its member pointer lets the later loop find two entries with the
    // same field.
    std::set<std::string> keys;
    DisplayData data;
    for (const auto& [field, key] : table) {
        keys.insert(key);
        data.*field = key;
    }
    EXPECT_EQ(keys.size(), 106u);
    // A field listed twice would hold only the later key.
    for (const auto& [field, key] : table) EXPECT_EQ(data.*field, key);
    // The ends of the table pin its order, which matters because the requests of a fill are
    // expected in table order.
    EXPECT_STREQ(table.front().second, "$$$/TSRC/PreferencesWindowTitle");
    EXPECT_STREQ(table.back().second, "$$$/TSRC/LoadDelay/loadTimeDelayHelpURL");
}

TEST_F(LocalisationTest, DisplayStringsCost106RequestsOnceAndEachFieldHasItsKey) {
    h->standIn("LocManager_CoreExt").on("LocalizeData", [](const HostMessage& m) -> k3host::Reply {
        return "<localizedData><data>T:" + text(m.xmlData, "/localize/localizeData/data") + "</data></localizedData>";
    });
    DisplayData* data = ApplicationContext::GetInstance()->getDisplayData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->loaded);
    auto requests = h->sent("LocalizeData");
    ASSERT_EQ(requests.size(), 106u);
    const auto& table = DisplayData::fieldKeys();
    // Request i must carry exactly one key, that of table entry i, and its reply must land in that
    // entry's field. For i = 0 the field holds "T:$$$/TSRC/PreferencesWindowTitle".
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(keysOf(requests[i]), std::vector<std::string>{table[i].second});
        EXPECT_EQ(data->*table[i].first, std::string("T:") + table[i].second);
    }
    // The loop above takes field and key from the same table, so a wrong pairing there would go
    // unnoticed. These two lines name the fields themselves. The second also shows that the part
    // of a key after "=" is sent along.
    EXPECT_EQ(data->autoSelfUpdatePref, "T:$$$/TSRC/AutoSelfUpdate/PrefString");
    EXPECT_EQ(data->authProxyUserName, "T:$$$/TSRC/authproxy/User Name=User Name");

    // With the trace emptied, a single request from the second call would show up here.
    h->host().clearTrace();
    ApplicationContext::GetInstance()->getDisplayData();
    EXPECT_TRUE(h->sent("LocalizeData").empty());
}

// The first request of a fill holds until a second one arrives or a second
// passes, so that a second thread's call surely overlaps the first one's fill.
struct OverlapGate {
    // Guards the request count. The handler may be entered by two threads at once when a fill is
    // wrongly repeated.
    std::mutex mutex;
    std::condition_variable arrived;
    // Counts over the gate's whole life without a reset, so one request at most is held and the
    // remaining ones of a fill pass at once.
    int requests = 0;
    void hold() {
        std::unique_lock lock(mutex);
        if (++requests == 1) {
            // The wait gives up the mutex, which lets another thread's request get in and be
            // counted. If a single fill sends its requests in turn, none arrives and the wait
            // lasts the full second; a second fill's request ends it early. The predicate keeps a
            // spurious wake-up from ending it.
            arrived.wait_for(lock, std::chrono::seconds(1), [this] { return requests > 1; });
        } else {
            arrived.notify_all();
        }
    }
};

TEST_F(LocalisationTest, DisplayStringsAreFilledOnceWhateverTheThreads) {
    OverlapGate gate;
    h->standIn("LocManager_CoreExt").on("LocalizeData", [&](const HostMessage& m) -> k3host::Reply {
        gate.hold();
        return "<localizedData><data>T:" + text(m.xmlData, "/localize/localizeData/data") + "</data></localizedData>";
    });
    // Each reader writes to its own vector, so the texts need no lock, and they are read after
    // both joins.
    std::vector<std::string> seen[2];
    std::vector<std::thread> readers;
    for (auto& texts : seen) {
        readers.emplace_back([&texts] {
            // The fields are read as soon as the call returns. A reader that got the object while
            // the other was still filling it would collect empty texts and fail the comparison
            // below.
            DisplayData* data = ApplicationContext::GetInstance()->getDisplayData();
            for (const auto& [field, key] : DisplayData::fieldKeys()) texts.push_back(data->*field);
        });
    }
    for (auto& reader : readers) reader.join();
    // Two fills would make 212 requests.
    EXPECT_EQ(h->sent("LocalizeData").size(), 106u);
    const auto& table = DisplayData::fieldKeys();
    for (const auto& texts : seen) {
        ASSERT_EQ(texts.size(), table.size());
        for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(texts[i], std::string("T:") + table[i].second);
    }
}

TEST_F(LocalisationTest, LocaleIsAskedOnceWhateverTheThreads) {
    OverlapGate gate;
    h->standIn("LocManager_CoreExt").on("GetLocaleForApplet", [&](const HostMessage&) -> k3host::Reply {
        gate.hold();
        return std::string("fr_FR");
    });
    // Fetched before the threads start, so that they compete over the locale request and not over
    // obtaining the manager.
    LocManager* loc = ApplicationContext::GetInstance()->getLocManager();
    std::string locales[2];
    std::vector<std::thread> askers;
    for (auto& locale : locales) askers.emplace_back([&locale, loc] { locale = loc->getLocale(); });
    for (auto& asker : askers) asker.join();
    EXPECT_EQ(h->sent("GetLocaleForApplet").size(), 1u);
    EXPECT_EQ(locales[0], "fr_FR");
    EXPECT_EQ(locales[1], "fr_FR");
}

// A fill without replies still counts as the fill. The trace is not cleared in between, so the
// final 106 is the total: the second call asked for nothing, although an answer was available by
// then.
TEST_F(LocalisationTest, DisplayStringsThatFailStayEmptyForGood) {
    h->standIn("LocManager_CoreExt").noReply("LocalizeData");
    DisplayData* data = ApplicationContext::GetInstance()->getDisplayData();
    EXPECT_EQ(h->sent("LocalizeData").size(), 106u);
    EXPECT_EQ(data->ok, "");
    h->standIn("LocManager_CoreExt").on("LocalizeData", "<localizedData><data>late</data></localizedData>");
    ApplicationContext::GetInstance()->getDisplayData();
    EXPECT_EQ(data->ok, "");
    EXPECT_EQ(h->sent("LocalizeData").size(), 106u);
}

TEST_F(LocalisationTest, TextRequestIsSentAsTheWebUiWithTheDictionaryBesideTheHost) {
    placeHostApplication(root(), "opt/Orbel");
    // The angle brackets check that text with markup characters survives the trip through the XML
    // reply.
    h->host().localisation().setText("$$$/TSRC/Quit", "Quit <now>");
    LocManager* loc = ApplicationContext::GetInstance()->getLocManager();
    EXPECT_EQ(loc->getLocalizedData("$$$/TSRC/Quit"), "Quit <now>");
    HostMessage m = only("LocalizeData");
    EXPECT_EQ(m.targetType, "Applet");
    EXPECT_EQ(m.targetID, "LocManager_CoreExt");
    EXPECT_EQ(m.targetVersion, "1.0");
    EXPECT_EQ(m.targetInstanceID, "");
    // Text requests go out under this source with no instance, unlike the locale request, which
    // carries the native applet's ID and the host's instance. The applet named in the payload is a
    // third one.
    EXPECT_EQ(m.sourceID, "K3Container_UI");
    EXPECT_EQ(m.sourceVersion, "1.0");
    EXPECT_EQ(m.sourceInstanceID, "");
    EXPECT_FALSE(m.isAsync);
    EXPECT_EQ(text(m.xmlData, "/localize/appletID"), "K3Container_BL");
    EXPECT_EQ(text(m.xmlData, "/localize/appletVersion"), "1.0");
    EXPECT_EQ(text(m.xmlData, "/localize/path"), root() + "/opt/TSR/resource/Dictionary");
    EXPECT_EQ(keysOf(m), std::vector<std::string>{"$$$/TSRC/Quit"});
}

TEST_F(LocalisationTest, TextRepliesThatCarryNoTextGiveEmpty) {
    LocManager* loc = ApplicationContext::GetInstance()->getLocManager();
    // In turn: a reply that stands for no value, one that does not parse, a text under the wrong
    // parent element, and an empty reply.
    for (const char* reply : {"<undefined/>", "not xml", "<other><data>T</data></other>", ""}) {
        h->answer("LocManager_CoreExt", "LocalizeData", reply);
        EXPECT_EQ(loc->getLocalizedData("k"), "") << reply;
    }
    h->standIn("LocManager_CoreExt").noReply("LocalizeData");
    EXPECT_EQ(loc->getLocalizedData("k"), "");
}

TEST_F(LocalisationTest, ManyKeysFillTheCacheThatAnswersWithoutARequest) {
    h->host().localisation().setText("k1", "t1");
    h->host().localisation().setText("k2", "a&b");
    LocManager* loc = ApplicationContext::GetInstance()->getLocManager();
    // All keys travel in one request, in the order given. The result is true even though the host
    // has no text for "unknown".
    EXPECT_TRUE(loc->getAllLocalizedStrings({"k1", "k2", "unknown"}));
    auto requests = h->sent("LocalizeData");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(keysOf(requests[0]), (std::vector<std::string>{"k1", "k2", "unknown"}));
    h->host().clearTrace();
    EXPECT_EQ(loc->getLocalizedData("k1"), "t1");
    EXPECT_EQ(loc->getLocalizedData("k2"), "a&b");
    EXPECT_TRUE(h->sent("LocalizeData").empty());

    // An entry that names no key is cached under the empty key, and localizedData is found below
    // another root element too. The call succeeds although "x" itself got no text.
    h->answer("LocManager_CoreExt", "LocalizeData", "<r><localizedData><data>no key</data></localizedData></r>");
    EXPECT_TRUE(loc->getAllLocalizedStrings({"x"}));
    h->host().clearTrace();
    EXPECT_EQ(loc->getLocalizedData(""), "no key");
    EXPECT_TRUE(h->sent("LocalizeData").empty());
}

TEST_F(LocalisationTest, LocaleRequestIsStampedAndAskedOnce) {
    placeHostApplication(root(), "opt/Orbel");
    h->host().localisation().setLocale("fr_FR");
    LocManager* loc = ApplicationContext::GetInstance()->getLocManager();
    EXPECT_EQ(loc->getLocale(), "fr_FR");
    EXPECT_EQ(loc->getLocale(), "fr_FR");
    HostMessage m = only("GetLocaleForApplet");
    EXPECT_EQ(m.targetID, "LocManager_CoreExt");
    EXPECT_EQ(m.targetVersion, "1.0");
    EXPECT_EQ(m.sourceID, "K3Container_UINative");
    // The locale request is stamped with the instance ID the host gave the module.
    EXPECT_EQ(m.sourceInstanceID, h->host().instanceID());
    EXPECT_FALSE(m.isAsync);
    EXPECT_EQ(text(m.xmlData, "/localize/appletID"), "K3Container_UINative");
    EXPECT_EQ(text(m.xmlData, "/localize/appletVersion"), "1.0");
    EXPECT_EQ(text(m.xmlData, "/localize/path"), root() + "/opt/TSR/resource/Dictionary");
}

TEST_F(LocalisationTest, HostInTheDesktopComponentsFolderNamesTheProductDictionaryForTheLocale) {
    // From this folder the two requests part ways: the locale request names the product's
    // dictionary under opt/utilities, while the text request keeps to the rule of the folder
    // beside the host's, here inside "Orbel Desktop Common".
    placeHostApplication(root(), "usr/local/share/Orbel/Orbel Desktop Common/Host");
    LocManager* loc = ApplicationContext::GetInstance()->getLocManager();
    loc->getLocale();
    loc->getLocalizedData("k");
    EXPECT_EQ(text(only("GetLocaleForApplet").xmlData, "/localize/path"),
              root() + "/opt/utilities/Orbel Tessaro/TSR/resource/Dictionary");
    EXPECT_EQ(text(only("LocalizeData").xmlData, "/localize/path"),
              root() + "/usr/local/share/Orbel/Orbel Desktop Common/TSR/resource/Dictionary");
}

TEST_F(LocalisationTest, GoOfflineStoresTheStateAsANumber) {
    struct Case {
        std::string payload;
        int state;
    } cases[] = {{"<s><ConnectivityState>2</ConnectivityState></s>", 2},
                 {"<s><other>2</other></s>", 0},
                 {"<s><ConnectivityState>x</ConnectivityState></s>", 0},
                 {"not xml", 0}};
    for (const Case& c : cases) {
        // Starts from a value no case expects, so a 0 afterwards proves that the handler stored it
        // and did not just leave the state alone.
        ApplicationContext::GetInstance()->connectivityState = 7;
        EXPECT_EQ(handle("GoOffline", c.payload), "true");
        EXPECT_EQ(ApplicationContext::GetInstance()->connectivityState.load(), c.state) << c.payload;
    }
    EXPECT_TRUE(h->logged("GoOffline"));
}

TEST_F(LocalisationTest, QuitPropertyFollowsTheDisableCount) {
    const std::string payload = "<property><name>isQuitEnabled</name></property>";
    // Asked before the test sets a count: quitting starts out disabled. From then on a count of 0
    // or below means enabled, so -1 gives "true" and 2 gives "false".
    EXPECT_EQ(handle("GetPropertyValue", payload), "false");
    ApplicationContext::GetInstance()->quitDisableCount = 0;
    EXPECT_EQ(handle("GetPropertyValue", payload), "true");
    ApplicationContext::GetInstance()->quitDisableCount = -1;
    EXPECT_EQ(handle("GetPropertyValue", payload), "true");
    ApplicationContext::GetInstance()->quitDisableCount = 2;
    EXPECT_EQ(handle("GetPropertyValue", payload), "false");
}

// The five queries through the loaded bundle.
struct QueriesTest : ::testing::Test {
    // Built anew for each test, so no cached text or locale carries over. The start is checked in
    // SetUp, where a fatal failure keeps the test body from running.
    k3test::HostHarness h{k3test::quietHost()};
    void SetUp() override { ASSERT_TRUE(h.started()) << h.host().error(); }
};

TEST_F(QueriesTest, GetLocalizedString) {
    h.host().localisation().setText("$$$/TSRC/Quit", "Beenden");
    EXPECT_EQ(h.send("GetLocalizedString", "<localize><key>$$$/TSRC/Quit</key></localize>"), "Beenden");
    EXPECT_EQ(h.send("GetLocalizedString", "<localize><key>$$$/TSRC/Unknown</key></localize>"), "<undefined/>");
    // The unknown key costs a request as well; its "<undefined/>" comes after asking the peer.
    EXPECT_EQ(h.sent("LocalizeData").size(), 2u);

    h.host().clearTrace();
    // A wrong root, an empty key, a missing key and text that does not parse are turned down
    // before any peer is asked.
    for (const char* payload : {"<other><key>$$$/TSRC/Quit</key></other>", "<localize><key></key></localize>",
                                "<localize/>", "not xml"})
        EXPECT_EQ(h.send("GetLocalizedString", payload), "<undefined/>") << payload;
    EXPECT_TRUE(h.sent("LocalizeData").empty());

    // The same key was answered "Beenden" above. Getting "<undefined/>" now shows that a single
    // lookup is not cached, unlike the texts getAllLocalizedStrings fetches.
    h.standIn("LocManager_CoreExt").noReply("LocalizeData");
    EXPECT_EQ(h.send("GetLocalizedString", "<localize><key>$$$/TSRC/Quit</key></localize>"), "<undefined/>");
}

TEST_F(QueriesTest, GetPropertyValue) {
    EXPECT_EQ(h.send("GetPropertyValue", "<property><name>isQuitEnabled</name></property>"), "false");
    EXPECT_EQ(h.send("GetPropertyValue", "<property><name>displayProductVersion</name></property>"), "4.3.0.256");
    // Property names are case-sensitive, and the root element has to be "property".
    for (const char* payload : {"<property><name>IsQuitEnabled</name></property>", "<property/>",
                                "<other><name>isQuitEnabled</name></other>", "not xml"})
        EXPECT_EQ(h.send("GetPropertyValue", payload), "<undefined/>") << payload;
    // No peer is asked.
    EXPECT_TRUE(h.sent().empty());
}

TEST_F(QueriesTest, GetOSLocale) {
    h.host().localisation().setLocale("de_DE");
    EXPECT_EQ(h.send("GetOSLocale"), "de_DE");
    EXPECT_TRUE(h.logged("GetOSLocale => de_DE"));
}

// A reply that is not a locale name (letters, digits, "_" and "-", at most 32
// characters) counts as none: English, cached, and the reply never logged.
TEST(QueriesWithoutLocale, GetOSLocaleWithoutAnAnswerIsEnglishAndNotAskedAgain) {
    // Exactly the longest name accepted; one more character makes 33 and falls back to English.
    const std::string longest(32, 'x');
    struct Case {
        std::string reply, locale;
        bool refused;  // its text is in no log line
    };
    // The refused replies include an entity that would expand to a valid name, a line break that
    // would start a log line of its own, a trailing space and a byte outside the allowed
    // characters.
    const Case cases[] = {
        {"", "en_US", false},
        {"<undefined/>", "en_US", false},
        {"<!DOCTYPE l [<!ENTITY e \"de_DE\">]><l>&e;</l>", "en_US", true},
        {"de_DE\nERROR forged line", "en_US", true},
        {"de_DE ", "en_US", true},
        {"de_DE\xff", "en_US", true},
        {longest + "x", "en_US", true},
        {longest, longest, false},
        {"zh-Hant_TW", "zh-Hant_TW", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The locale is cached for the module's life, so each case needs a module that has not
        // asked yet.
        k3test::HostHarness fresh(k3test::quietHost());
        ASSERT_TRUE(fresh.started());
        fresh.answer("LocManager_CoreExt", "GetLocaleForApplet", c.reply);
        EXPECT_EQ(fresh.send("GetOSLocale"), c.locale);
        EXPECT_EQ(fresh.send("GetOSLocale"), c.locale);
        EXPECT_EQ(fresh.sent("GetLocaleForApplet").size(), 1u);
        EXPECT_TRUE(fresh.logged("GetOSLocale => " + c.locale));
        if (c.refused) {
            // Searched for in the form logSafe gives the text, since that is how a logged reply
            // would appear.
            EXPECT_FALSE(fresh.logged(logSafe(c.reply)));
        }
    }
}

// Silence is cached like an answer: the second query gets the English default without another
// request, and its payload makes no difference.
TEST_F(QueriesTest, GetOSLocaleWhenThePeerGivesNoReply) {
    h.standIn("LocManager_CoreExt").noReply("GetLocaleForApplet");
    EXPECT_EQ(h.send("GetOSLocale"), "en_US");
    EXPECT_EQ(h.send("GetOSLocale", "<ignored/>"), "en_US");
    EXPECT_EQ(h.sent("GetLocaleForApplet").size(), 1u);
}

TEST_F(QueriesTest, GetApplicationVersionAndGoOffline) {
    // The payload is not XML, yet the query is answered. This version is separate from the
    // displayProductVersion property, which gives 4.3.0.256.
    const std::string reply = h.send("GetApplicationVersion", "not read");
    EXPECT_EQ(text(reply, "/data/version"), "1.0.0");
    EXPECT_EQ(h.send("GoOffline", "<s><ConnectivityState>0</ConnectivityState></s>"), "true");
    EXPECT_EQ(h.send("GoOffline", ""), "true");
    EXPECT_TRUE(h.sent().empty());
}
