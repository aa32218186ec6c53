/*
 * Feeds proxy preferences to a started host as messages and checks that a later query returns what
 * was stored. One harness instance serves the whole test, so each step builds on the state the
 * previous one left: the defaults, then a full set, then a set with the type alone.
 */
#include <gtest/gtest.h>

#include "support/HostHarness.h"
#include "support/XmlTree.h"

namespace {

const std::string kCredentials =
    "<response><preferences><proxytype>2</proxytype><proxyserver>proxy.example</proxyserver>"
    "<proxyport>3128</proxyport><passwordneeded>true</passwordneeded><proxyuser>ann</proxyuser>"
    "<proxypassword>Pw-7731-secret</proxypassword></preferences></response>";

TEST(ProxyPreferencesMessages, KeepsWhatAnAppletHandsOverAndAnswersWhoeverAsks) {
    k3test::HostHarness h;
    ASSERT_TRUE(h.started());
    EXPECT_EQ(XmlTree::describe(h.send("GetNetworkPreferences", "", "AnyApplet")),
              "response(preferences(proxytype=2,proxyserver=,proxyport=,passwordneeded=false))");

    EXPECT_EQ(h.send("onNetworkPreferencesResponse", kCredentials), "true");
    const char* const kept =
        "response(preferences(proxytype=2,proxyserver=proxy.example,proxyport=3128,"
        "passwordneeded=true,proxyuser=ann,proxypassword=Pw-7731-secret))";
    EXPECT_EQ(XmlTree::describe(h.send("GetNetworkPreferences", "", "AnyApplet")), kept);

    // A payload that does not parse changes nothing and is still acknowledged.
    EXPECT_EQ(h.send("onNetworkPreferencesResponse", "<response><preferences>"), "true");
    EXPECT_EQ(XmlTree::describe(h.send("GetNetworkPreferences")), kept);

    // Storing replaces the whole set: server, port, user and password are gone from the next reply
    // because this payload leaves them out.
    EXPECT_EQ(h.send("onNetworkPreferencesResponse",
                     "<response><preferences><proxytype>1</proxytype></preferences></response>"),
              "true");
    EXPECT_EQ(XmlTree::describe(h.send("GetNetworkPreferences")), "response(preferences(proxytype=1))");

    EXPECT_TRUE(h.logged("GetNetworkPreferences"));
    // The password has travelled in both directions by now. The check above proves that the log
    // does record these messages, so this one cannot pass on an empty log.
    EXPECT_FALSE(h.logged("Pw-7731-secret"));
}

} // namespace
