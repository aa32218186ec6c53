// The module after a full visible start-up (window, web view, the desktop
// service running and supervised) and a sign-in, while eight host threads
// deliver at once the records the host may deliver off the main thread, with
// the payloads their handlers read: the service's start and ping answers
// through the command centre, the queries of the sibling applets, the
// profile's sign-in, token update and sign-out, the analytics of the banner
// and the proxy settings. The test's thread is the main thread and keeps
// serving the main loop; a window-system object touched on a sender thread
// fails the test (tests/support/MainThreadCheck.h). Built and run under the
// thread sanitizer by scripts/sanitize.sh, which makes every race a failure.
#include "core/ApplicationContext.h"
#include "core/HostBoundary.h"
#include "core/MessageStruct.h"
#include "preferences/UserProfileData.h"
#include "support/HostHarness.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kBL = "K3Container_BL";
constexpr const char* kUICore = "K3Container_UICore";

std::string profileXml(const std::string& accessToken) {
    return "<profileData><Name>Ada Lovelace</Name><Email>ada@example.com</Email><UserID>ADA42@OrbelID</UserID>"
           "<AccessToken>" + accessToken + "</AccessToken><RefreshToken>RT-1</RefreshToken>"
           "<MachineID>M-7</MachineID><DeviceID>dev-1</DeviceID><OrgIDs><OrgID>org-1</OrgID></OrgIDs>"
           "</profileData>";
}

const std::string kProxy =
    "<response><preferences><proxytype>2</proxytype><proxyserver>proxy.example</proxyserver>"
    "<proxyport>3128</proxyport><passwordneeded>true</passwordneeded><proxyuser>ann</proxyuser>"
    "<proxypassword>s3cret</proxypassword></preferences></response>";
const std::string kNoProxy = "<response><preferences><proxytype>1</proxytype></preferences></response>";

// One record a host thread delivers: to the module from a sender, or a
// broadcast the command centre publishes to its subscribers.
struct Delivery {
    const char* name;
    std::string payload;
    const char* sender;
    bool broadcast = false;
};

const std::vector<Delivery>& offMainThread() {
    static const std::vector<Delivery> table = {
        {"any.odcs.app.Launched", "", "ODCS", true},
        {"tsui.app.PingResponse", "", "ODCS", true},
        {"PeriodicRefresh", "", "ODCS"},
        {"GetOSLocale", "", "LocManager_CoreExt"},
        {"GetApplicationVersion", "", "HomePanel_BL"},
        {"GetLocalizedString", "<localize><key>$$$/TSRC/Quit</key></localize>", "HomePanel_BL"},
        {"GetPropertyValue", "<property><name>displayProductVersion</name></property>", "HomePanel_BL"},
        {"SignInComplete", "", kBL},
        {"UpdateAccessToken", "", kBL},
        {"GetUserProfileXml", "", "HomePanel_BL"},
        {"SigningOut", "", kBL},
        {"HandleMessagesFromSelfUpdateDeprecatedBanner",
         "<event><UserAction>selfUpdateDeprecatedLearnMoreClicked</UserAction></event>", kUICore},
        {"HandleMessagesFromSelfUpdateDeprecatedBanner",
         "<event><UserAction>selfUpdateDeprecatedCancelClicked</UserAction></event>", kUICore},
        {"onNetworkPreferencesResponse", kProxy, "ProxyApplet"},
        {"onNetworkPreferencesResponse", kNoProxy, "ProxyApplet"},
        {"GetNetworkPreferences", "", "AnyApplet"},
        {"NoSuchMessage", "<data/>", "HomePanel_BL"},
    };
    return table;
}

constexpr int kThreads = 8;
constexpr int kRounds = 60;

struct OffMainThreadLoadTest : ::testing::Test {
    std::unique_ptr<k3test::HostHarness> h;
    std::mutex lock;
    std::map<std::string, std::set<std::string>> replies;  // by name and payload

    void SetUp() override {
        k3test::HarnessOptions options;
        options.linkedModule = true;
        h = std::make_unique<k3test::HostHarness>(options);
        ASSERT_TRUE(h->started()) << h->host().error();
        h->countOwnServicesOnly();
        ASSERT_TRUE(h->installService());
        h->host().localisation().setText("$$$/TSRC/Quit", "Beenden");
        h->standIn(kBL).on("GetUserProfileXml", profileXml("AT-1"));
        // The page reports ready while its view is being made, so a sign-in
        // that creates the view does not wait for it.
        h->standIn(kUICore).on("CreateView", [this](const k3host::HostMessage&) -> k3host::Reply {
            h->host().sendToModule("onDOMReady", "", kUICore);
            return k3host::Host::newGuid();
        });

        ASSERT_NE(h->startUp().find("MainWindowPtr"), std::string::npos);
        ASSERT_TRUE(h->pumpUntil([&] { return h->logged("LoadTimeLogs: End OnTSRCStartedUp..."); }, std::chrono::seconds(20)))
            << "the service's start was not handled";
        ASSERT_EQ(h->send("SignInComplete", "", kBL), "<undefined/>");
        h->pump();
        ASSERT_EQ(profile().AccessToken, "AT-1");
    }
    void TearDown() override {
        h.reset();
    }

    static UserProfileFields profile() { return ApplicationContext::GetInstance()->userProfile->snapshot(); }

    std::string deliver(const Delivery& d) {
        if (d.broadcast) {
            h->host().commandCentre().publish(d.name, d.payload, d.sender);
            return "(broadcast)";
        }
        return h->send(d.name, d.payload, d.sender);
    }

    // Each sender delivers every record of the table kRounds times, each
    // starting at another place; the main loop is served until all are done.
    void runSenders(const std::function<void()>& whileRunning = nullptr) {
        std::atomic<int> done{0};
        std::vector<std::thread> senders;
        const auto& table = offMainThread();
        for (int t = 0; t < kThreads; ++t) {
            senders.emplace_back([&, t] {
                for (int round = 0; round < kRounds; ++round) {
                    for (size_t i = 0; i < table.size(); ++i) {
                        const Delivery& d = table[(i + t * 3) % table.size()];
                        const std::string reply = deliver(d);
                        std::lock_guard guard(lock);
                        replies[std::string(d.name) + " " + d.payload].insert(reply);
                    }
                }
                ++done;
            });
        }
        while (done < kThreads) {
            if (whileRunning) whileRunning();
            h->pump();
            std::this_thread::yield();
        }
        for (auto& s : senders) s.join();
        h->pump();
    }

    std::set<std::string> repliesOf(const Delivery& d) { return replies[std::string(d.name) + " " + d.payload]; }
};

TEST_F(OffMainThreadLoadTest, ConcurrentDeliveriesAnswerAsTheHandlersDoAndLeaveConsistentState) {
    const std::string proxyForm = (h->send("onNetworkPreferencesResponse", kProxy, "ProxyApplet"),
                                   h->send("GetNetworkPreferences", "", "AnyApplet"));
    const std::string noProxyForm = (h->send("onNetworkPreferencesResponse", kNoProxy, "ProxyApplet"),
                                     h->send("GetNetworkPreferences", "", "AnyApplet"));
    // Another token for every refresh under load.
    std::atomic<int> tokens{1};
    h->standIn(kBL).on("GetUserProfileXml", [&](const k3host::HostMessage&) -> k3host::Reply {
        return profileXml("AT-" + std::to_string(++tokens));
    });
    const std::string version = h->send("GetApplicationVersion", "", "HomePanel_BL");
    const std::string locale = h->send("GetOSLocale", "", "LocManager_CoreExt");

    // Meanwhile the main thread writes the product texts again, as a second
    // start-up and the general preferences do, with the values they had.
    h->answer("Core", "GetCurrentApplicationVersion", "4.3.0.256");
    int turns = 0;
    runSenders([&] {
        if (turns++ % 16 != 0) return;
        ApplicationContext::GetInstance()->getMainWindow()->createMainWindow();
        h->send("CreateGeneralPrefsView", "", "K3Container_UICore");
    });

    // What each record answers, whatever the others did meanwhile.
    const std::map<std::string, std::set<std::string>> expected = {
        {"any.odcs.app.Launched", {"(broadcast)"}},
        {"tsui.app.PingResponse", {"(broadcast)"}},
        {"PeriodicRefresh", {"<undefined/>"}},
        {"GetOSLocale", {locale}},
        {"GetApplicationVersion", {version}},
        {"GetLocalizedString", {"Beenden"}},
        {"GetPropertyValue", {"4.3.0.256"}},
        {"SignInComplete", {"<undefined/>"}},
        {"UpdateAccessToken", {"Success"}},
        {"SigningOut", {"<undefined/>"}},
        {"HandleMessagesFromSelfUpdateDeprecatedBanner", {"true"}},
        {"onNetworkPreferencesResponse", {"true"}},
        {"GetNetworkPreferences", {proxyForm, noProxyForm}},
        {"NoSuchMessage", {"MethodNotFoundError"}},
    };
    for (const Delivery& d : offMainThread()) {
        if (std::string(d.name) == "GetUserProfileXml") continue;
        for (const std::string& reply : repliesOf(d))
            EXPECT_TRUE(expected.at(d.name).count(reply)) << d.name << " " << d.payload << " answered " << reply;
    }
    // A profile handed out is one whole profile of the business-logic applet, or none (signed out).
    for (const std::string& reply : repliesOf({"GetUserProfileXml", "", ""})) {
        if (reply == "<undefined/>") continue;
        EXPECT_NE(reply.find("<Email>ada@example.com</Email>"), std::string::npos) << reply;
        EXPECT_NE(reply.find("<MachineID>M-7</MachineID>"), std::string::npos) << reply;
    }

    // A sign-in after the load leaves the profile the applet gives, and the module answering as before.
    ASSERT_EQ(h->send("SignInComplete", "", kBL), "<undefined/>");
    h->pump();
    const UserProfileFields fields = profile();
    EXPECT_EQ(fields.Email, "ada@example.com");
    EXPECT_EQ(fields.AccessToken, "AT-" + std::to_string(tokens.load()));
    EXPECT_EQ(fields.UserGuid, "ADA42");
    EXPECT_EQ(fields.OrgIDs, std::vector<std::string>{"org-1"});
    EXPECT_EQ(h->send("NoSuchMessage", "", kBL), "MethodNotFoundError");
    EXPECT_EQ(h->send("tsui.app.PingResponse", "", "ODCS"), "Success");
    EXPECT_EQ(ApplicationContext::GetInstance()->pingMissCount, 0);
    EXPECT_TRUE(ApplicationContext::GetInstance()->signInComplete);
}

TEST_F(OffMainThreadLoadTest, FinalizeDuringLoadWaitsAndLaterDeliveriesAnswerEmpty) {
    // Straight to the entry point, so the host's own state plays no part.
    auto raw = [](const char* name, const std::string& payload) {
        MessageStruct m{};
        m.version = 2;
        m.targetType = "Applet";
        m.targetID = "K3Container_UINative";
        m.targetVersion = "1.0";
        m.targetInstanceID = "";
        m.sourceID = kBL;
        m.sourceVersion = "1.0";
        m.sourceInstanceID = "";
        m.message = name;
        m.xmlData = payload.c_str();
        m.isAsync = 1;
        m.requestID = "";
        FreeReplyFn release = nullptr;
        const char* reply = HostBoundary::processMessage(&m, &release);
        const std::string text = reply ? reply : "(null)";
        if (reply && release) release(reply);
        return text;
    };
    std::atomic<bool> finalized{false};
    std::atomic<int> unanswered{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            const auto& table = offMainThread();
            for (size_t i = 0; !finalized || i % table.size() != 0; ++i) {
                const Delivery& d = table[(i + t) % table.size()];
                if (d.broadcast) continue;
                if (raw(d.name, d.payload) == "(null)") ++unanswered;
                if (i > 20 * table.size()) break;
            }
        });
    }
    // Let some deliveries through, then end the module under them.
    for (int i = 0; i < 50; ++i) {
        h->pump();
        std::this_thread::yield();
    }
    h->host().stop();
    finalized = true;
    for (auto& s : senders) s.join();
    EXPECT_EQ(unanswered, 0);
    EXPECT_FALSE(ApplicationContext::InstanceExists());
    EXPECT_EQ(raw("tsui.app.PingResponse", ""), "");
}

} // namespace
