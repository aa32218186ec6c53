// Sign-in and sign-out through processMessage: the completion's whole road
// (the sender's address, the profile from the business-logic applet, the
// person GUIDs, the preferences, the main web view, the automatic mount, the
// signed-in broadcast), its gates, the sign-out reset, the profile exchange,
// the sign-in views, and that no token or password reaches a log line.
#include "WorkflowFixture.h"

#include "core/CmdCntrClient.h"
#include "core/ExternalGateway.h"
#include "workflows/ServiceStart.h"
#include "platform/Alert.h"
#include "platform/SystemLog.h"
#include "support/XmlTree.h"
#include "window/UIManager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <malloc.h>
#include <unistd.h>

using k3host::HostMessage;
using k3test::only;
using k3test::WorkflowTest;

// Gives the blocks a sanitizer's allocator holds back to the system; absent
// from plain builds.
extern "C" void __sanitizer_purge_allocator() __attribute__((weak));

namespace {

// Four texts that serve as markers: TearDown searches the logs for them, so a hit means a
// credential was written out. A test that brings in a new secret has to take one of these, or add
// its own here and to both loops in TearDown, for the search to cover it.
constexpr const char* kAccessToken = "AT-9f8e7d6c5b4a";
constexpr const char* kRefreshToken = "RT-1a2b3c4d5e6f";
constexpr const char* kNewAccessToken = "AT-renewed-0x55";
constexpr const char* kProxyPassword = "PW-canary-77c1";

// Everything written to a stream while it is open.
struct CapturedStream {
    // std::tmpfile gives a file that is deleted when it is closed, so what a test captures,
    // credentials included, does not stay on disk.
    FILE* file = std::tmpfile();
    // The file closes with the object. A host that still writes to it has to be given another
    // stream first, as the test that uses this does with setStream(nullptr) and
    // setTraceStream(nullptr).
    ~CapturedStream() {
        if (file) std::fclose(file);
    }
    std::string text() {
        // A stream open for both writing and reading needs a flush or a seek between the two. The
        // rewind then makes the read start at the first byte written and not at the end, where the
        // last write left the position.
        std::fflush(file);
        std::rewind(file);
        std::string out;
        char buf[4096];
        // The read goes on in blocks of up to 4096 bytes until fread returns 0. The count n is
        // what is appended, so a short last block adds no stale bytes and a zero byte inside the
        // text does not cut it off.
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), file)) > 0) out.append(buf, n);
        return out;
    }
};

// The files below the folder that hold the text.
std::vector<std::string> filesHolding(const std::string& folder, const std::string& text) {
    std::vector<std::string> out;
    // With the error code overloads a missing or unreadable folder ends the walk instead of
    // throwing. The result is then whatever was found up to that point, possibly an empty list.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // The file is read whole and in binary before the search, so a text that lies across a
        // line end or a read block is still found.
        std::ifstream in(it->path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find(text) != std::string::npos) out.push_back(it->path().string());
    }
    return out;
}

// The process's resident memory, once the allocator has given back the free
// memory it keeps (a sanitizer's holds freed blocks in quarantine, the C
// library's keeps free pages of its heap).
size_t residentBytes() {
    // The symbol is declared weak, so in a build without a sanitizer its address is null. The test
    // of the address keeps such a build from calling through null.
    if (__sanitizer_purge_allocator) __sanitizer_purge_allocator();
    ::malloc_trim(0);
    // The first two numbers of statm are the total and the resident size, both counted in pages.
    // With pages of 4096 bytes, a resident count of 2560 gives 10485760 bytes, which is 10 MiB.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The profile differs between calls in its access token alone, so a test can tell a refreshed
// profile from the old one by that field. The user ID carries a suffix after the @, which the
// person GUID checks depend on: one receiver gets the ID without it, the other with it.
std::string profileXml(const std::string& accessToken) {
    return std::string("<profileData><Name>Ada Lovelace</Name><Email>ada@example.com</Email>") +
           "<UserID>ADA42@OrbelID</UserID><AccessToken>" + accessToken + "</AccessToken><RefreshToken>" +
           kRefreshToken + "</RefreshToken><DeviceID>dev-1</DeviceID></profileData>";
}

struct SignInTest : WorkflowTest {
    // The UI manager of the module's current life (a restart makes a new one).
    static UIManager* ui() { return UIManager::GetInstance(); }

    void SetUp() override {
        WorkflowTest::SetUp();
        // The messages of the module's start are dropped here. Otherwise one(), which expects
        // exactly one record of a name, could count some that the test did not cause.
        h->host().clearTrace();
        h->standIn("K3Container_BL").on("GetUserProfileXml", profileXml(kAccessToken));
        // The web UI's page reports ready while its view is being made.
        h->standIn("K3Container_UICore").on("CreateView", [this](const HostMessage&) -> k3host::Reply {
            // The ready message is sent from inside the CreateView handler, so it reaches the
            // module before the reply with the new GUID does. Creation that waits for the page
            // therefore finds it ready without a second thread.
            h->host().sendToModule("onDOMReady", "", "K3Container_UICore");
            return k3host::Host::newGuid();
        });
    }
    void TearDown() override {
        // Every line logged in the test, the module's and the host's.
        for (const auto& line : h->host().log().entries()) {
            // The entries are read at the end of the test. A test that clears the log on the way
            // has only the lines logged after that checked here, so clearing should be kept to
            // where a count or a search needs it.
            for (const char* secret : {kAccessToken, kRefreshToken, kNewAccessToken, kProxyPassword})
                EXPECT_EQ(line.text.find(secret), std::string::npos) << line.category << ": " << line.text;
        }
        // The system log is a separate sink from the host's log, so it gets its own pass with the
        // same four secrets.
        for (const std::string& line : k3platform::systemLogLines()) {
            for (const char* secret : {kAccessToken, kRefreshToken, kNewAccessToken, kProxyPassword})
                EXPECT_EQ(line.find(secret), std::string::npos) << "system log: " << line;
        }
        // The base class is torn down last because the checks above still read the host's log.
        WorkflowTest::TearDown();
    }
    // The command-centre client that the start-up workflow makes.
    void giveCommandCentre() {
        // The client introduces itself with the gateway's own applet ID, version and instance. A
        // restart of the module calls for another call of this helper, as the context it belongs
        // to starts anew.
        ExternalGateway* gateway = context()->getExternalGateway();
        context()->cmdCntrClient = std::make_unique<CmdCntrClient>(
            gateway, CmdCntrClientInfo{gateway->getAppletID(), gateway->getAppletVersion(),
                                       gateway->getAppletInstanceID()});
    }
    std::string signInComplete(const std::string& sourceID = "K3Container_BL", const std::string& version = "1.0",
                               const std::string& instance = "BL-INSTANCE") {
        // The record is filled in by hand because the completion takes over the sender's version
        // and instance as well as its ID. The defaults are the business-logic applet's; a test
        // passes other values to play a different sender.
        HostMessage m;
        m.targetID = k3host::Host::kModuleID;
        m.targetVersion = k3host::Host::kModuleVersion;
        m.targetInstanceID = h->host().instanceID();
        m.sourceID = sourceID;
        m.sourceVersion = version;
        m.sourceInstanceID = instance;
        m.message = "SignInComplete";
        auto reply = h->host().deliver(m);
        // A missing reply becomes "(null)", so a test can tell it from the reply "<undefined/>",
        // which is an answer the module gave.
        return reply ? *reply : "(null)";
    }
    // Gives the names of the messages the module sent, in order, from a trace position on. The
    // position comes from traceSize(), taken before the step under test; messages delivered to the
    // module are in the same trace and are filtered out by their direction.
    std::vector<std::string> sentNames(size_t from) {
        std::vector<std::string> out;
        const auto trace = h->host().trace();
        for (size_t i = from; i < trace.size(); ++i)
            if (trace[i].direction == k3host::Direction::FromModule) out.push_back(trace[i].message.message);
        return out;
    }
    // The one record of that name the module sent.
    HostMessage one(const std::string& name) {
        auto records = h->sent(name);
        // EXPECT is used because a gtest ASSERT cannot return from a function that yields a value.
        // With no record the caller gets an empty message, so its own checks fail in the normal
        // way instead of reading past an empty list.
        EXPECT_EQ(records.size(), 1u) << name;
        return records.empty() ? HostMessage{} : records.back();
    }
    bool has(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    void wantsMountAtLogin() {
        // The preferences have to be in the store before the completion arrives, since that is
        // when the module loads them into its cache and decides on the mount. They are stored as
        // the text "true", which is also how the cache hands them back.
        for (const char* key : {"loginToOxmAssets", "mountAtLogin"})
            h->host().preferences().set(PreferenceManager::kGeneralDomain, key, "true", true);
    }
};

TEST_F(SignInTest, SignInCompletionRunsItsWholeRoadAndSignOutUndoesIt) {
    giveCommandCentre();
    wantsMountAtLogin();
    // The command line is set so that the sign-out has something to clear. Without it the later
    // check for an empty text would hold even if the sign-out left it alone.
    context()->setCommandLineXml(h->host().commandLineXml());
    std::string windowPtr;
    // The window has to exist for the last part of the test, which reads the notification icon
    // that the sign-out sets on it.
    ASSERT_TRUE(context()->createAndInitializeWindow(windowPtr));
    const size_t from = traceSize();

    // The reply says nothing about success: a refused completion gets the same "<undefined/>".
    // What the completion did is read from the context and the trace after the pump.
    EXPECT_EQ(signInComplete(), "<undefined/>");
    h->pump();

    // The sender is now the business-logic applet's address.
    const ContainerBL bl = context()->getContainerBL();
    EXPECT_EQ(bl.appletID, "K3Container_BL");
    EXPECT_EQ(bl.appletVersion, "1.0");
    EXPECT_EQ(bl.appletInstanceID, "BL-INSTANCE");

    // The profile, fetched from that address.
    const auto fetch = one("GetUserProfileXml");
    // The version and instance prove that the new address was stored before the fetch. In the
    // opposite order the request would have gone out with the address held before the sign-in.
    EXPECT_EQ(fetch.targetVersion, "1.0");
    EXPECT_EQ(fetch.targetInstanceID, "BL-INSTANCE");
    EXPECT_FALSE(fetch.isAsync);
    const UserProfileFields profile = context()->userProfile->snapshot();
    EXPECT_EQ(profile.Email, "ada@example.com");
    EXPECT_EQ(profile.AccessToken, kAccessToken);

    // The person GUIDs, the store's synchronously, the analytics' asynchronously.
    const auto guids = h->sent("SetPersonGuid");
    // ASSERT stops the test here when a record is missing, because the next lines index both
    // elements.
    ASSERT_EQ(guids.size(), 2u);
    EXPECT_EQ(guids[0].targetID, "K3Prefs_CoreExt");
    // The store receives the user ID cut at the @, so ADA42@OrbelID becomes ADA42. The analytics
    // applet below gets the same ID uncut.
    EXPECT_EQ(XmlTree::describe(guids[0].xmlData), "k3prefs(pguid=ADA42)");
    EXPECT_FALSE(guids[0].isAsync);
    EXPECT_EQ(guids[1].targetID, "Analytics_CoreExt");
    EXPECT_EQ(XmlTree::describe(guids[1].xmlData), "k3prefs(pguid=ADA42@OrbelID)");
    EXPECT_TRUE(guids[1].isAsync);

    // The preferences, loaded into the cache.
    EXPECT_EQ(context()->getPrefsManager()->getCachedPref("mountAtLogin"), "true");
    // The main web view did not exist: it was created, then initialised.
    const auto names = sentNames(from);
    // The listed names are filtered out of the trace in the order sent, and the profile fetch has
    // to come first. The person GUIDs, the picture and the broadcast all draw on the signed-in
    // user's data.
    EXPECT_EQ(only(names, {"GetUserProfileXml", "SetPersonGuid", "GetValue", "ShowUserProfilePic", "CreateView",
                           "INIT", "IsOxmDriveMounted", "OxmAutoMountOnUiLaunch", "any.tsrc.app.SignedIn"})
                  .front(),
              "GetUserProfileXml");
    EXPECT_TRUE(has(names, "CreateView"));
    EXPECT_TRUE(has(names, "INIT"));
    EXPECT_TRUE(ui()->m_isViewCreated);
    EXPECT_TRUE(context()->signInComplete);
    EXPECT_TRUE(one("ShowUserProfilePic").isAsync);
    // No drive was mounted: a mount is asked for, with the defaults' settings.
    EXPECT_EQ(one("OxmAutoMountOnUiLaunch").targetInstanceID, "BL-INSTANCE");
    EXPECT_EQ(XmlTree::describe(one("OxmAutoMountOnUiLaunch").xmlData),
              "MountArgs(host=localhost,port=4502,drive=x:,usessl=false,damroot=/content/dam)");

    // Every listener hears of it, the access token included, once the rest is done.
    const auto broadcast = one("any.tsrc.app.SignedIn");
    // The order matters to the listeners: by the time they hear of the sign-in, the view has been
    // initialised and the mount asked for.
    EXPECT_EQ(only(names, {"INIT", "OxmAutoMountOnUiLaunch", "any.tsrc.app.SignedIn"}),
              (std::vector<std::string>{"INIT", "OxmAutoMountOnUiLaunch", "any.tsrc.app.SignedIn"}));
    EXPECT_EQ(broadcast.targetType, "CmdCtr");
    EXPECT_EQ(broadcast.targetID, "Broadcast");
    EXPECT_TRUE(broadcast.isAsync);
    // The whole payload is compared, so an additional field would fail the test. In particular the
    // refresh token and the device ID of the profile are not part of the broadcast.
    EXPECT_EQ(XmlTree::describe(broadcast.xmlData),
              std::string("message(status=success,type=any.tsrc.app.SignedIn,name=Ada Lovelace,"
                          "email=ada@example.com,userid=ADA42@OrbelID,accesstoken=") +
                  kAccessToken + ")");

    // Sign-out: back to the state before.
    const size_t out = traceSize();
    EXPECT_EQ(h->send("SigningOut"), "<undefined/>");
    h->pump();
    // The exact sequence is checked: the completion notice goes first, then the picture is hidden,
    // then the notifications are removed.
    EXPECT_EQ(only(sentNames(out), {"SignOutComplete", "HideUserProfilePic", "RemoveAllFromNotificationCenter"}),
              (std::vector<std::string>{"SignOutComplete", "HideUserProfilePic", "RemoveAllFromNotificationCenter"}));
    EXPECT_EQ(one("SignOutComplete").targetType, "Core");
    const auto removeAll = one("RemoveAllFromNotificationCenter");
    EXPECT_EQ(removeAll.targetType, "ProcessExe");
    // This record goes out without a source ID, unlike the retry message in a later test, which
    // carries the module's own.
    EXPECT_EQ(removeAll.sourceID, "");
    EXPECT_FALSE(context()->signInComplete);
    EXPECT_FALSE(ui()->m_isViewCreated);
    EXPECT_EQ(context()->getCommandLineXml(), "");
    // With a budget of 0 a view creation that fails after the sign-out is not tried again, so no
    // view comes back for a user who has left.
    EXPECT_EQ(context()->viewRecreateBudget.load(), 0);
    EXPECT_EQ(context()->getMainWindow()->currentNotificationIcon(),
              NotificationIconData::NotificationIconType::Offline);
    const UserProfileFields after = context()->userProfile->snapshot();
    EXPECT_EQ(after.Email, "");
    EXPECT_EQ(after.AccessToken, "");
    // The device ID outlives the sign-out, while the fields that belong to the person, here the
    // address and the access token, are emptied.
    EXPECT_EQ(after.DeviceID, "dev-1");
    // Once the profile is emptied the module has none to hand out, and an applet that asks gets
    // "<undefined/>" instead of XML with blank fields.
    EXPECT_EQ(h->send("GetUserProfileXml"), "<undefined/>");
}

TEST_F(SignInTest, ASignInCompleteFromAnotherSenderChangesNothing) {
    giveCommandCentre();
    // The address is copied before the message so that all three parts can be compared afterwards.
    // A refusal that had already stored the version or instance would show up here.
    const ContainerBL before = context()->getContainerBL();
    const size_t from = traceSize();
    EXPECT_EQ(signInComplete("SomeOtherApplet", "9.9", "EVIL"), "<undefined/>");
    h->pump();
    // Not one message may leave the module, so the sender has to be checked before the profile is
    // fetched.
    EXPECT_TRUE(sentNames(from).empty());
    const ContainerBL after = context()->getContainerBL();
    EXPECT_EQ(after.appletID, before.appletID);
    EXPECT_EQ(after.appletVersion, before.appletVersion);
    EXPECT_EQ(after.appletInstanceID, before.appletInstanceID);
    EXPECT_FALSE(context()->signInComplete);
    EXPECT_EQ(context()->userProfile->snapshot().Email, "");
    bool warned = false;
    // The refusal is logged at level 40 and names the message and its sender, which is what lets a
    // maintainer find out who sent it.
    for (const auto& line : h->host().log().entries())
        if (line.level == 40 && line.text.find("SignInComplete from SomeOtherApplet") != std::string::npos) warned = true;
    EXPECT_TRUE(warned);
}

TEST_F(SignInTest, TheGatesOfSignInCompletion) {
    // A row prepares the state that closes one gate, then lists messages that must and must not be
    // sent, and whether the module counts as signed in afterwards. Names in neither list are not
    // judged, so a row stays valid when unrelated messages are added.
    struct Case {
        const char* name;
        std::function<void(SignInTest&)> setUp;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        bool signedIn;
    };
    const std::vector<Case> cases = {
        {"shutting down", [](SignInTest& t) { t.context()->shuttingDown = true; }, {},
         {"GetUserProfileXml", "GetValue", "any.tsrc.app.SignedIn", "ShuttingDown"}, false},
        {"hidden", [](SignInTest& t) {
             // A module in headless mode does not go on to the profile. It quits instead, which
             // shows as ShuttingDown in the trace and leaves signInComplete false.
             t.context()->headlessMode = true;
             t.context()->setCommandLineXml(t.h->host().commandLineXml());
             t.h->send("EnableQuit");
         },
         {"ShuttingDown"}, {"GetUserProfileXml", "any.tsrc.app.SignedIn"}, false},
        // Signed out since: no command line is left, and the hidden module still quits without asking.
        {"hidden without a command line", [](SignInTest& t) {
             t.context()->headlessMode = true;
             t.h->send("EnableQuit");
         },
         {"ShuttingDown"}, {"GetUserProfileXml"}, false},
        {"service start pending", [](SignInTest&) { startedUpPending = true; },
         {"GetUserProfileXml", "GetValue", "any.tsrc.app.SignedIn"}, {"CreateView", "INIT"}, true},
        {"view made, update waiting", [](SignInTest& t) {
             // The flag alone makes the module believe that its view exists, so CreateView is not
             // sent. The waiting update then holds back INIT too, while the broadcast still goes
             // out and the sign-in counts.
             t.ui()->m_isViewCreated = true;
             t.h->standIn("K3Container_BL").on("isSelfUpdateAvailable", "true");
         },
         {"isSelfUpdateAvailable", "any.tsrc.app.SignedIn"}, {"CreateView", "INIT"}, true},
        {"view made", [](SignInTest& t) { t.ui()->m_isViewCreated = true; },
         {"isSelfUpdateAvailable", "INIT", "any.tsrc.app.SignedIn"}, {"CreateView"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows set flags such as shuttingDown and headlessMode that would decide the next row
        // as well, so the module starts afresh for each. The command-centre client has to be given
        // again after that, or the broadcast would be missing.
        restartModule();
        giveCommandCentre();
        // This default comes before the row's own set-up, so the row with a waiting update can
        // replace it with "true".
        h->standIn("K3Container_BL").on("isSelfUpdateAvailable", "false");
        c.setUp(*this);
        // The position is taken after the set-up, so messages that the set-up itself causes do not
        // count for the row.
        const size_t from = traceSize();
        EXPECT_EQ(signInComplete(), "<undefined/>");
        h->pump();
        const auto names = sentNames(from);
        for (const auto& n : c.present) EXPECT_TRUE(has(names, n)) << n;
        for (const auto& n : c.absent) EXPECT_FALSE(has(names, n)) << n;
        EXPECT_EQ(context()->signInComplete.load(), c.signedIn);
        // No alert may be on screen: the headless rows quit without putting a question to the
        // user.
        EXPECT_TRUE(k3platform::Alert::running().empty());
    }
    auto quits = h->sent("ShuttingDown");
    EXPECT_FALSE(quits.empty());
}

TEST_F(SignInTest, WithoutTheCommandCentreTheCompletionSkipsOnlyTheBroadcast) {
    // giveCommandCentre() is left out on purpose. The sign-in still counts, and the log line is
    // the one trace of the skipped broadcast.
    EXPECT_EQ(signInComplete(), "<undefined/>");
    h->pump();
    EXPECT_TRUE(context()->signInComplete);
    EXPECT_TRUE(h->sent("any.tsrc.app.SignedIn").empty());
    EXPECT_TRUE(h->logged("SignInComplete before start-up: no signed-in broadcast"));
}

TEST_F(SignInTest, TheProfileIsRefreshedFromTheBusinessLogicAndHandedOut) {
    // Nobody has signed in yet, so there is no profile to hand out.
    EXPECT_EQ(h->send("GetUserProfileXml"), "<undefined/>");
    h->standIn("K3Container_BL").on("GetUserProfileXml", profileXml(kNewAccessToken));
    // The payload is ignored: the new token comes from a fetch at the business logic, not from the
    // caller. This message does not announce the person GUIDs again, whereas UpdateUserProfileXml
    // further down does, and also returns the fetched XML as it came.
    EXPECT_EQ(h->send("UpdateAccessToken", "<ignored/>"), "Success");
    EXPECT_EQ(context()->userProfile->snapshot().AccessToken, kNewAccessToken);
    EXPECT_TRUE(h->sent("SetPersonGuid").empty());
    const std::string handedOut = h->send("GetUserProfileXml");
    EXPECT_NE(handedOut.find(std::string("<AccessToken>") + kNewAccessToken + "</AccessToken>"), std::string::npos);

    EXPECT_EQ(h->send("UpdateUserProfileXml"), profileXml(kNewAccessToken));
    EXPECT_EQ(h->sent("SetPersonGuid").size(), 2u);

    // A failed fetch keeps the profile.
    h->standIn("K3Container_BL").on("GetUserProfileXml", "Undefined");
    // The reply is "Success" even though the fetch brought nothing, so a caller cannot learn from
    // it whether the token changed.
    EXPECT_EQ(h->send("UpdateAccessToken"), "Success");
    EXPECT_EQ(context()->userProfile->snapshot().AccessToken, kNewAccessToken);
}

// A reply over 16 MiB counts as none: the profile stays, nothing is handed on,
// and the module keeps nothing of it. Resident memory is read after the
// sanitizers' allocators have given back what was freed (theirs keep freed
// blocks in quarantine otherwise).
TEST_F(SignInTest, AProfileReplyOverSixteenMebibytesIsNoReply) {
    // A normal profile is loaded first, so that there is something the oversized reply could
    // overwrite.
    EXPECT_EQ(h->send("UpdateAccessToken"), "Success");
    ASSERT_EQ(context()->userProfile->snapshot().AccessToken, kAccessToken);
    const std::string before = h->send("GetUserProfileXml");

    std::string huge = profileXml(kNewAccessToken);
    // The 40 MiB go inside the Name element, which keeps the XML well formed. Size is then the
    // sole reason to refuse it, and the different token would reveal a profile that was taken
    // over.
    huge.insert(huge.find("</Name>"), std::string(40u * 1024 * 1024, 'n'));
    h->standIn("K3Container_BL").on("GetUserProfileXml", huge);
    const size_t resident = residentBytes();
    h->host().log().clear();
    EXPECT_EQ(h->send("UpdateAccessToken"), "Success");
    // Compared whole, printed by size: a failure must not print 40 MiB.
    const std::string handedBack = h->send("UpdateUserProfileXml");
    EXPECT_TRUE(handedBack == "<undefined/>") << handedBack.size() << " bytes handed back";
    EXPECT_EQ(context()->userProfile->snapshot().AccessToken, kAccessToken);
    const std::string after = h->send("GetUserProfileXml");
    EXPECT_TRUE(after == before) << after.size() << " bytes instead of " << before.size();
    int warnings = 0;
    // The limit appears in the warning in bytes: 16 * 1024 * 1024 is 16777216. Two warnings are
    // expected, one for each of the two update messages; GetUserProfileXml is answered from the
    // stored profile and fetches nothing.
    for (const auto& e : h->host().log().entries())
        if (e.level == 40 && e.text.find("GetUserProfileXml") != std::string::npos &&
            e.text.find("16777216") != std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 2);
    // The host's own copies in its trace are not the module's.
    h->host().clearTrace();
    // The two refused replies come to 80 MiB together, so holding on to both would exceed the
    // margin of 64 MiB. The margin leaves room for ordinary changes in the heap.
    EXPECT_LT(residentBytes(), resident + 64u * 1024 * 1024);
}

TEST_F(SignInTest, SignOutAvailabilityTellsTheViewsAndTheAvatarMenuWhenItIsOn) {
    struct Case {
        const char* message;
        bool avatar;
        std::vector<std::string> toUI;
        bool disabled;
    };
    // The last row repeats the first with the avatar feature off. The configuration message for
    // the avatar menu disappears, but the views are still told and signOutDisabled is still set.
    const Case cases[] = {
        {"DisableSignOut", true,
         {"xmldata(guid=,data(messageName=DisableSignOut))", "xmldata(guid=,config(isSignOutEnable=false))"}, true},
        {"EnableSignOut", true,
         {"xmldata(guid=,data(messageName=EnableSignOut))", "xmldata(guid=,config(isSignOutEnable=true))"}, false},
        {"DisableSignOut", false, {"xmldata(guid=,data(messageName=DisableSignOut))"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        context()->avatarFeatureEnabled = c.avatar;
        auto& uiCore = h->standIn("K3Container_UICore");
        uiCore.clearReceived();
        EXPECT_EQ(h->send(c.message), "true");
        std::vector<std::string> got;
        for (const auto& m : uiCore.received()) got.push_back(XmlTree::describe(m.xmlData));
        EXPECT_EQ(got, c.toUI);
        EXPECT_EQ(context()->signOutDisabled.load(), c.disabled);
    }
}

TEST_F(SignInTest, TheSignInViewsFollowTheirMessagesWithTheSpinner) {
    auto& uiCore = h->standIn("K3Container_UICore");
    auto spinner = [&] {
        std::vector<std::string> out;
        for (const auto& m : uiCore.received("ShowWaitingSpinner")) out.push_back(XmlTree::describe(m.xmlData));
        uiCore.clearReceived();
        return out;
    };
    EXPECT_EQ(h->send("CreateIdxView", "<IdxViewXml><IdxUrl>https://id.example.com/a?b=1&amp;c=2</IdxUrl></IdxViewXml>"),
              "true");
    // The address is stored decoded: the &amp; of the XML has become a plain &.
    EXPECT_EQ(ui()->getSignInHostHTMLPath(), "https://id.example.com/a?b=1&c=2");
    EXPECT_EQ(spinner(), std::vector<std::string>{"xmldata(guid=,isVisible=true)"});
    EXPECT_TRUE(h->logged("idxUrl = https://id.example.com/a?b=1&c=2"));

    EXPECT_EQ(h->send("ShowIdxView"), "true");
    EXPECT_TRUE(ui()->isIDXViewShown());
    EXPECT_EQ(spinner(), std::vector<std::string>{"xmldata(guid=,isVisible=false)"});

    // Not signed in yet: hiding the page shows the spinner again.
    EXPECT_EQ(h->send("HideIdxView"), "true");
    EXPECT_FALSE(ui()->isIDXViewShown());
    EXPECT_EQ(spinner(), std::vector<std::string>{"xmldata(guid=,isVisible=true)"});
    // The flag is set directly instead of running a completion, which would send messages of its
    // own. With a user signed in, hiding the page leaves the spinner alone.
    context()->signInComplete = true;
    EXPECT_EQ(h->send("HideIdxView"), "true");
    EXPECT_TRUE(spinner().empty());

    EXPECT_EQ(h->send("DestroyIdxView"), "true");
    EXPECT_EQ(ui()->getSignInHostHTMLPath(), "");
    // A payload without the address uses an empty one.
    EXPECT_EQ(h->send("CreateIdxView", "not xml"), "true");
    EXPECT_EQ(ui()->getSignInHostHTMLPath(), "");
    for (const char* m : {"CreateType3IdxView", "ShowType3IdxView", "HideType3IdxView"}) EXPECT_EQ(h->send(m), "true") << m;
}

TEST_F(SignInTest, TheRetryOfTheIdentityErrorDialogGoesToTheBusinessLogicWithItsAnswer) {
    h->standIn("K3Container_BL").on("IDXErrorRetry", "retrying");
    // The payload travels on unchanged and the business logic's answer comes back as the reply,
    // but the source ID is replaced by the module's own.
    EXPECT_EQ(h->send("IDXErrorRetry", "<ctx>1</ctx>", "K3Container_UICore"), "retrying");
    const auto forwarded = one("IDXErrorRetry");
    EXPECT_EQ(forwarded.targetID, "K3Container_BL");
    EXPECT_EQ(forwarded.xmlData, "<ctx>1</ctx>");
    EXPECT_EQ(forwarded.sourceID, "K3Container_UINative");
}

} // namespace

namespace {

TEST_F(SignInTest, TheIdentityErrorDialogNamesTheSignedInUsersAddress) {
    h->host().localisation().setText("$$$/TSRC/IdxErrorVRQInvalid", "Verify the address");
    // The completion is run for its profile, whose Email the dialog appends to the localised text
    // after a space.
    EXPECT_EQ(signInComplete(), "<undefined/>");
    auto& uiCore = h->standIn("K3Container_UICore");
    uiCore.clearReceived();
    EXPECT_EQ(h->send("ShowIdxErrorDialog", "<AlertData><context>IdxErrorVRQInvalid</context></AlertData>"), "true");
    const auto dialog = uiCore.received("ShowIdxErrorDialog");
    ASSERT_EQ(dialog.size(), 1u);
    EXPECT_NE(dialog[0].xmlData.find("<alertText>Verify the address ada@example.com</alertText>"), std::string::npos)
        << dialog[0].xmlData;
}

TEST_F(SignInTest, TheProxyDialogBringsTheWindowUpOnceThePageIsReady) {
    std::string windowPtr;
    ASSERT_TRUE(context()->createAndInitializeWindow(windowPtr));
    const size_t before = windowNotes.size();
    // While the page is not ready the window stays as it is, yet ShowProxy is already sent. That
    // is why the count at the end is 2 for one showMainWindow.
    EXPECT_EQ(h->send("ShowProxyDialog"), "true");
    EXPECT_EQ(windowNotes.size(), before);
    ui()->m_isDOMReady = true;
    EXPECT_EQ(h->send("ShowProxyDialog"), "true");
    ASSERT_EQ(windowNotes.size(), before + 1);
    EXPECT_EQ(windowNotes.back().second, "showMainWindow");
    EXPECT_EQ(h->standIn("K3Container_UICore").count("ShowProxy"), 2u);
}

TEST_F(SignInTest, NoTokenOrPasswordReachesWhatTheHostPrintsOrWrites) {
    CapturedStream trace, log;
    // The streams and the level have to be set before the first message, because a stream holds
    // just what is written while it is attached.
    h->host().setTraceStream(trace.file);
    h->host().log().setStream(log.file);
    h->host().log().setLevel(10);
    giveCommandCentre();
    std::string windowPtr;
    ASSERT_TRUE(context()->createAndInitializeWindow(windowPtr));

    // A sign-in and the profile exchange with other applets.
    EXPECT_EQ(signInComplete(), "<undefined/>");
    h->pump();
    const std::string handedOut = h->send("GetUserProfileXml", "", "K3Prefs_CoreExt");
    // The reply does carry the token. This shows that the secret passed through the host, without
    // which its absence from the output would prove nothing.
    EXPECT_NE(handedOut.find(kAccessToken), std::string::npos);
    EXPECT_EQ(h->send("UpdateAccessToken"), "Success");
    EXPECT_EQ(h->send("UpdateUserProfileXml"), profileXml(kAccessToken));

    // The proxy dialog, answered with a password, and the network preferences.
    EXPECT_EQ(h->send("ShowProxyDialog"), "true");
    EXPECT_EQ(h->send("ProxyDialogSubmitClick",
                      std::string("<data><username>pat</username><password>") + kProxyPassword +
                          "</password><remember>true</remember></data>",
                      "K3Container_UICore"),
              "Success");
    const std::string prefs = std::string("<response><preferences><proxytype>2</proxytype>") +
                              "<proxyserver>proxy.example</proxyserver><proxyport>8080</proxyport>" +
                              "<passwordneeded>true</passwordneeded><proxyuser>pat</proxyuser>" +
                              "<proxypassword>" + kProxyPassword + "</proxypassword></preferences></response>";
    EXPECT_EQ(h->send("onNetworkPreferencesResponse", prefs, "Analytics_CoreExt"), "true");
    // The password is handed out in full to the applet that asks; the masking checked below
    // applies to the printed copy.
    EXPECT_NE(h->send("GetNetworkPreferences", "", "Analytics_CoreExt").find(kProxyPassword), std::string::npos);
    // A sender that leaves logging on: the reply is printed, its password masked.
    HostMessage ask;
    ask.targetID = k3host::Host::kModuleID;
    ask.targetVersion = k3host::Host::kModuleVersion;
    ask.sourceID = "Analytics_CoreExt";
    ask.message = "GetNetworkPreferences";
    ASSERT_TRUE(h->host().deliver(ask).has_value());
    h->pump();

    // The records that carry a token or whose reply does are not to be logged.
    EXPECT_FALSE(one("any.tsrc.app.SignedIn").enableLog);
    // The request itself holds no secret, but its reply does, so logging has to be off on the
    // request for the reply to stay out of the log.
    for (const auto& fetch : h->sent("GetUserProfileXml")) EXPECT_FALSE(fetch.enableLog);
    for (const auto& record : h->delivered()) {
        if (record.message == "GetUserProfileXml" || record.message == "UpdateUserProfileXml" ||
            record.message == "onNetworkPreferencesResponse" || record.message == "ProxyDialogSubmitClick") {
            EXPECT_FALSE(record.enableLog) << record.message;
        }
    }

    // Both streams are detached before the captured text is read. It also has to happen before the
    // test returns, since the two files close then, while TearDown still works with the host.
    h->host().setTraceStream(nullptr);
    h->host().log().setStream(nullptr);
    const std::string printed = trace.text() + log.text();
    // These two checks make sure that the exchange was printed at all. With an empty output the
    // searches for secrets below would pass without meaning anything.
    EXPECT_NE(printed.find("in  Applet K3Container_UINative/1.0 GetNetworkPreferences"), std::string::npos);
    EXPECT_NE(printed.find("<proxypassword>***</proxypassword>"), std::string::npos) << printed;
    for (const char* secret : {kAccessToken, kRefreshToken, kProxyPassword}) {
        EXPECT_EQ(printed.find(secret), std::string::npos) << secret << " in\n" << printed;
        EXPECT_EQ(filesHolding(h->tempDir(), secret), std::vector<std::string>{}) << secret;
    }
}

// Messages that hand out or change the account or its credentials, from the
// applet that sends them and from another one. Those that no sender is named
// for (the profile exchange, the network preferences) answer every applet.
TEST_F(SignInTest, CredentialMessagesCountOnlyFromTheirSender) {
    // acted looks at the effect of a message and not at its reply, as a refused message also gets
    // one. setUp may be null, which is tested before the call.
    struct Case {
        const char* message;
        std::string payload;
        const char* sender;
        const char* stranger;
        std::function<void(SignInTest&)> setUp;
        // Whether the message did its work.
        std::function<bool(SignInTest&)> acted;
    };
    const std::string proxyAnswer = "<data><username>pat</username><password>x</password></data>";
    const std::vector<Case> cases = {
        {"SigningOut", "", "K3Container_BL", "Analytics_CoreExt",
         [](SignInTest& t) { t.context()->signInComplete = true; },
         [](SignInTest& t) { return !t.context()->signInComplete && !t.h->sent("SignOutComplete").empty(); }},
        {"ProxyDialogSubmitClick", proxyAnswer, "K3Container_UICore", "K3Container_BL", nullptr,
         [](SignInTest& t) { return t.h->standIn("K3Container_BL").count("ProxyDataBroadcast") == 1u; }},
        {"ProxyDialogSubmitClick", proxyAnswer, "K3Container_UI", "Analytics_CoreExt", nullptr,
         [](SignInTest& t) { return t.h->standIn("K3Container_BL").count("ProxyDataBroadcast") == 1u; }},
        {"OXMSignInEventHandle", "<data><action>SignInOxmUser</action></data>", "K3Container_UICore",
         "Analytics_CoreExt", nullptr,
         [](SignInTest& t) { return t.h->standIn("K3Container_BL").count("SignInOxmUser") == 1u; }},
        {"SignInComplete", "", "K3Container_BL", "K3Container_UICore", nullptr,
         [](SignInTest& t) { return t.context()->signInComplete.load(); }},
    };
    for (const Case& c : cases) {
        for (const bool fromSender : {true, false}) {
            const char* source = fromSender ? c.sender : c.stranger;
            SCOPED_TRACE(std::string(c.message) + " from " + source);
            restartModule();
            h->standIn("K3Container_BL").clearReceived();
            h->host().clearTrace();
            h->host().log().clear();
            if (c.setUp) c.setUp(*this);
            const size_t from = traceSize();
            const std::string reply = h->send(c.message, c.payload, source);
            h->pump();
            // One comparison covers both runs: the message must work for its own sender and must
            // have no effect for the stranger.
            EXPECT_EQ(c.acted(*this), fromSender);
            bool warned = false;
            for (const auto& line : h->host().log().entries())
                if (line.level == 40 && line.text.find(std::string(c.message) + " from " + source + " refused") !=
                                            std::string::npos)
                    warned = true;
            EXPECT_EQ(warned, !fromSender);
            if (!fromSender) {
                EXPECT_EQ(reply, "<undefined/>");
                // A refused message leads to nothing being sent, not even a notice to the applet
                // whose name would have been expected.
                EXPECT_EQ(sentNames(from), std::vector<std::string>{});
            }
        }
    }
    // No sender is named for these: every applet is answered.
    EXPECT_EQ(signInComplete(), "<undefined/>");
    h->pump();
    for (const char* name :
         {"GetUserProfileXml", "UpdateAccessToken", "UpdateUserProfileXml", "GetNetworkPreferences"}) {
        SCOPED_TRACE(name);
        h->host().log().clear();
        EXPECT_NE(h->send(name, "", "Analytics_CoreExt"), "<undefined/>");
        EXPECT_FALSE(h->logged("refused"));
    }
}

} // namespace
