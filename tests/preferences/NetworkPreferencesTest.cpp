/*
 * Checks how a NetworkPreferences record takes in proxy settings as XML and writes them back.
 * Usually a test feeds one or more response documents to parseNetworkPrefs, then flattens the
 * result of getNetworkPrefsString with XmlTree::describe and compares the text. Since the written
 * form leaves out fields that do not apply, one test reads snapshot instead to see what the record
 * still holds. The last test parses and writes on two threads over one shared record.
 */
#include <gtest/gtest.h>

#include "preferences/NetworkPreferences.h"
#include "support/XmlTree.h"

#include <atomic>
#include <set>
#include <thread>

namespace {

using Type = NetworkPreferences::PreferenceType;

// The body is inserted as it stands, so callers must pass text that is already escaped for XML.
std::string response(const std::string& body) {
    return "<response><preferences>" + body + "</preferences></response>";
}

const std::string kWithCredentials = response(
    "<proxytype>2</proxytype><proxyserver>proxy.example</proxyserver><proxyport>3128</proxyport>"
    "<passwordneeded>true</passwordneeded><proxyuser>ann</proxyuser>"
    "<proxypassword>s3cret&amp;</proxypassword>");

TEST(NetworkPreferences, FreshRecordAnswersTypeTwoWithEmptyServer) {
    NetworkPreferences p;
    EXPECT_EQ(XmlTree::describe(p.getNetworkPrefsString()),
              "response(preferences(proxytype=2,proxyserver=,proxyport=,passwordneeded=false))");
}

TEST(NetworkPreferences, SequencesOfUpdatesGiveTheWrittenForm) {
    struct Case {
        const char* name;
        std::vector<std::string> updates;
        const char* written;
    };
    // Each row starts from a new record and applies its updates in order. Server, port, user and
    // password survive an update that omits them, but type and passwordneeded are set anew: after
    // type 1 and then type 2, the old server returns with passwordneeded=false. A well-formed
    // document without a usable type gives 0, while text that does not parse changes nothing.
    const Case cases[] = {
        {"credentials", {kWithCredentials},
         "response(preferences(proxytype=2,proxyserver=proxy.example,proxyport=3128,"
         "passwordneeded=true,proxyuser=ann,proxypassword=s3cret&))"},
        {"user ignored without passwordneeded",
         {response("<proxytype>2</proxytype><proxyserver>p</proxyserver><proxyport>80</proxyport>"
                   "<passwordneeded>false</passwordneeded><proxyuser>bob</proxyuser>")},
         "response(preferences(proxytype=2,proxyserver=p,proxyport=80,passwordneeded=false))"},
        {"type one writes only its digit", {kWithCredentials, response("<proxytype>1</proxytype>")},
         "response(preferences(proxytype=1))"},
        {"old server reappears",
         {kWithCredentials, response("<proxytype>1</proxytype>"), response("<proxytype>2</proxytype>")},
         "response(preferences(proxytype=2,proxyserver=proxy.example,proxyport=3128,"
         "passwordneeded=false))"},
        {"old credentials reappear",
         {kWithCredentials, response("<proxytype>0</proxytype>"),
          response("<proxytype>2</proxytype><passwordneeded>true</passwordneeded>")},
         "response(preferences(proxytype=2,proxyserver=proxy.example,proxyport=3128,"
         "passwordneeded=true,proxyuser=ann,proxypassword=s3cret&))"},
        {"other digit", {response("<proxytype>7</proxytype>")}, "response(preferences(proxytype=0))"},
        {"no proxytype", {response("")}, "response(preferences(proxytype=0))"},
        {"wrong root", {"<preferences><proxytype>1</proxytype></preferences>"},
         "response(preferences(proxytype=0))"},
        {"not xml leaves the record", {kWithCredentials, "<response><preferences>"},
         "response(preferences(proxytype=2,proxyserver=proxy.example,proxyport=3128,"
         "passwordneeded=true,proxyuser=ann,proxypassword=s3cret&))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkPreferences p;
        for (const std::string& xml : c.updates) p.parseNetworkPrefs(xml);
        EXPECT_EQ(XmlTree::describe(p.getNetworkPrefsString()), c.written);
    }
}

TEST(NetworkPreferences, TypeOneKeepsOldValuesInMemory) {
    NetworkPreferences p;
    p.parseNetworkPrefs(kWithCredentials);
    p.parseNetworkPrefs(response("<proxytype>1</proxytype>"));
    const NetworkPreferences::Fields f = p.snapshot();
    EXPECT_EQ(f.proxyType, Type::Code1);
    // The second update has no passwordneeded element, so the flag drops to false although the
    // user and password stay.
    EXPECT_FALSE(f.passwordNeeded);
    EXPECT_EQ(f.proxyServer, "proxy.example");
    EXPECT_EQ(f.proxyUser, "ann");
    EXPECT_EQ(f.proxyPassword, "s3cret&");
}

TEST(NetworkPreferences, ValueOutsideTheTableWritesEmptyType) {
    NetworkPreferences p;
    // Parsing turns an unknown digit such as 7 into 0, so the setter is needed to get a value that
    // has no digit.
    p.setProxyType(static_cast<Type>(5));
    EXPECT_EQ(XmlTree::describe(p.getNetworkPrefsString()), "response(preferences(proxytype=))");
}

// One applet hands the settings over while others read them, each on its own
// thread: every reader sees one whole record, never a mix of two.
TEST(NetworkPreferences, ReadersOnOtherThreadsSeeWholeRecords) {
    NetworkPreferences p;
    const std::string typeOne = response("<proxytype>1</proxytype>");
    p.parseNetworkPrefs(kWithCredentials);
    // The two legal outputs, the first taken before the writer starts. A mixed record, such as
    // type 2 with the server but passwordneeded=false, matches neither.
    const std::set<std::string> whole{XmlTree::describe(p.getNetworkPrefsString()),
                                      "response(preferences(proxytype=1))"};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Even i writes type one and odd i the full record, so each pass changes what a reader can
        // see.
        for (int i = 0; i < 2000; ++i) p.parseNetworkPrefs(i % 2 ? kWithCredentials : typeOne);
        stop = true;
    });
    std::set<std::string> seen;
    while (!stop) seen.insert(XmlTree::describe(p.getNetworkPrefsString()));
    // The thread holds p and stop by reference, so it must end before they go out of scope.
    writer.join();
    for (const std::string& s : seen) EXPECT_TRUE(whole.count(s)) << s;
}

} // namespace
