#include <gtest/gtest.h>

#include "preferences/NetworkPreferences.h"
#include "support/XmlTree.h"

namespace {

using Type = NetworkPreferences::PreferenceType;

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
    EXPECT_EQ(p.proxyType, Type::Code1);
    EXPECT_FALSE(p.passwordNeeded);
    EXPECT_EQ(p.proxyServer, "proxy.example");
    EXPECT_EQ(p.proxyUser, "ann");
    EXPECT_EQ(p.proxyPassword, "s3cret&");
}

TEST(NetworkPreferences, ValueOutsideTheTableWritesEmptyType) {
    NetworkPreferences p;
    p.proxyType = static_cast<Type>(5);
    EXPECT_EQ(XmlTree::describe(p.getNetworkPrefsString()), "response(preferences(proxytype=))");
}

} // namespace
