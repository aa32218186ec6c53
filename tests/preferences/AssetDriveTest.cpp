// The asset drive through processMessage: the asset server's sign-in screen,
// the mount reports of the business-logic applet with the asset folder, its
// link and the sidebar entry in the temporary home folder, and the failure
// alerts, which inform and answer nobody.
#include "support/HostHarness.h"
#include "support/XmlTree.h"

#include "core/ApplicationContext.h"
#include "platform/Alert.h"
#include "platform/Folders.h"
#include "platform/ModalScript.h"
#include "platform/Settings.h"
#include "platform/SystemLog.h"
#include "platform/Testing.h"
#include "platform/Workspace.h"
#include "preferences/AssetFolder.h"
#include "preferences/PreferenceManager.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

using k3host::HostMessage;
namespace fs = std::filesystem;

namespace {

k3test::HarnessOptions linked() {
    k3test::HarnessOptions o;
    o.serviceHub = false;
    o.linkedModule = true;
    return o;
}

class AssetDrive : public ::testing::Test {
protected:
    void SetUp() override {
        // The window system, the workspace and the log are shared by the whole process, so they
        // are emptied before the harness is checked; logCount expects exact numbers from here on.
        k3platform::resetWindowSystem();
        k3platform::Workspace::reset();
        k3platform::clearSystemLog();
        // A modal session that goes wrong is reported through this handler, which turns it into a
        // test failure naming the problem.
        k3platform::ModalSessions::setFailureHandler(
            [](const std::string& what) { ADD_FAILURE() << "modal session: " << what; });
        // A fatal failure in SetUp keeps the test body from running, so no test works on a host
        // that did not start.
        ASSERT_TRUE(h.started()) << h.host().error();

        // The host application is a bundle with an identifier; the folder icon
        // comes from the built module bundle.
        const fs::path app = h.path("Host.app");
        fs::create_directories(app / "Contents/MacOS");
        // An empty file is enough: the executable is not run, its path merely leads to the
        // Info.plist written next.
        std::ofstream(app / "Contents/MacOS/host") << "";
        std::ofstream(app / "Contents/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>com.orbel.host</string></dict></plist>\n";
        // The executable and the module bundle are set apart: the first leads to the identifier
        // that names the support folder, the second to the folder icon.
        k3platform::settings().mainExecutable = (app / "Contents/MacOS/host").string();
        k3platform::settings().bundlePath = K3_BUNDLE_DIR;
        icon = std::string(K3_BUNDLE_DIR) + "/Contents/Resources/OXMFolderIcon.png";

        const std::string home = k3platform::settings().homeFolder;
        // The last part must equal the CFBundleIdentifier written above; changing one without the
        // other makes the tests look in the wrong folder.
        support = home + "/.local/share/com.orbel.host";
        assetFolder = support + "/OXM Assets";
        bookmarks = home + "/.config/gtk-3.0/bookmarks";

        auto& loc = h.host().localisation();
        loc.setText("$$$/TSRC/OxmPreferenceString", "Asset server");
        loc.setText("$$$/TSRC/Ok", "OK");
        loc.setText("$$$/TSRC/OxmMountUnknownError", "The asset drive could not be mounted.");
        loc.setText("$$$/TSRC/OxmUnMountUnknownError", "The asset drive could not be unmounted.");
        loc.setText("$$$/TSRC/E42", "Your stored password has expired.");
        // The handler captures the fixture and reads mountRoot when the question arrives, so a
        // test can change the answer between two messages without registering it again.
        h.standIn("K3Container_BL").on("IsOxmDriveMounted", [this](const HostMessage&) -> k3host::Reply {
            return mountRoot;
        });
        // Both switches start on; tests that need another combination call setPrefs before they
        // send.
        setPrefs("true", "true");
        // This applet receives the answer of the queued alert. Its id and version have to match
        // the ActionReceiverClientInfo in that alert's XML.
        h.host().add(std::make_unique<k3host::StandIn>("Applet", "AppA", "2.0"));
    }
    // Takes the failure handler away first, then clears the shared window system and workspace so
    // that nothing is left for the next test.
    void TearDown() override {
        k3platform::ModalSessions::setFailureHandler(nullptr);
        k3platform::resetWindowSystem();
        k3platform::Workspace::reset();
    }

    // Writes the cached values directly, as the strings "true" and "false". The first switch
    // governs the folder with its link, the second the sidebar entry.
    void setPrefs(const std::string& login, const std::string& sidebar) {
        PreferenceManager* prefs = ApplicationContext::GetInstance()->getPrefsManager();
        prefs->setCachedPref("loginToOxmAssets", login);
        prefs->setCachedPref("createFinderSidebar", sidebar);
    }
    // The notices to the general-preferences view, in order.
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const auto& m : h.standIn("K3Container_UICore").received("ManageGeneralPreferences")) {
            out.push_back(XmlTree::describe(m.xmlData));
        }
        return out;
    }
    // Gives an empty list when the file does not exist, since the stream fails on the first read.
    // Tests that must tell a missing file from an empty one check fs::exists as well.
    std::vector<std::string> bookmarkLines() const {
        std::vector<std::string> out;
        std::ifstream in(bookmarks);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // The error code form of the iterator makes a missing folder come out as an empty list instead
    // of an exception. Names are sorted because directory order is unspecified, and a leading dot
    // sorts before letters.
    std::vector<std::string> entries(const std::string& folder) const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // rfind with position 0 can match at the start of the line and nowhere else, so this counts
    // lines that begin with the prefix.
    size_t logCount(const std::string& prefix) const {
        const auto lines = k3platform::systemLogLines();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    // Built with the options of linked() when the fixture object is created, so the host is
    // already there when SetUp runs.
    k3test::HostHarness h{linked()};
    std::string mountRoot;
    std::string icon, support, assetFolder, bookmarks;
};

// Spells out the form XmlTree::describe gives a notice, with its empty guid; a change to either
// side must be made in both.
std::string notice(const std::string& name) { return "xmldata(guid=,data(messageName=" + name + "))"; }

TEST_F(AssetDrive, MountLinksTheDriveAndAddsTheSidebarEntryUnmountLeavesThemANewReportWithNothingMountedRemovesTheLink) {
    const fs::path drive = h.path("mnt/Team Assets");
    fs::create_directories(drive / "projects");
    // The file lets the test show later that removing the link leaves the contents of the drive
    // alone.
    std::ofstream(drive / "projects/brief.txt") << "keep me";
    mountRoot = k3platform::Workspace::fileURL(drive.string()) + "/";

    EXPECT_EQ(h.send("OnOxmDriveMounted"), "Success");
    EXPECT_EQ(notices(), (std::vector<std::string>{notice("OnOxmDriveMounted")}));
    // symlink_status does not follow links, so a link to a folder would fail here: the asset
    // folder has to be a real one. The same call lets the link itself be recognised below.
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(assetFolder)));
    EXPECT_EQ(k3platform::Workspace::iconForFile(assetFolder), icon);
    const fs::path link = fs::path(assetFolder) / "Team Assets";
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), drive);
    EXPECT_TRUE(fs::exists(link / "projects/brief.txt"));
    const std::string folderURL = k3platform::Workspace::fileURL(assetFolder);
    // The sidebar entry leads to the asset folder, not to the drive, which is why it can outlive
    // an unmount.
    EXPECT_EQ(bookmarkLines(), (std::vector<std::string>{folderURL}));
    EXPECT_EQ(logCount("setting icon " + icon + " to " + assetFolder), 1u);
    EXPECT_EQ(logCount(" MountRootFolder path " + mountRoot), 1u);

    // The drive goes: only the notice, the link stays.
    EXPECT_EQ(h.send("OnOxmDriveUnMounted"), "Success");
    EXPECT_EQ(notices().back(), notice("OnOxmDriveUnMounted"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));

    // Mounted again while the applet reports nothing: the visible links go,
    // not what they point at; a hidden link and the user's own file stay.
    fs::create_symlink(drive, fs::path(assetFolder) / ".hidden");
    std::ofstream(fs::path(assetFolder) / "notes.txt") << "mine";
    fs::create_directory(fs::path(assetFolder) / "folder");
    mountRoot = "";
    EXPECT_EQ(h.send("OnOxmDriveMounted"), "Success");
    // The link "Team Assets" is the one entry that has gone. The folder and the file are not
    // links, and the hidden link is kept because of its leading dot.
    EXPECT_EQ(entries(assetFolder), (std::vector<std::string>{".hidden", "folder", "notes.txt"}));
    EXPECT_TRUE(fs::exists(drive / "projects/brief.txt"));
    // One sidebar entry however often the drive is mounted; the icon only once.
    EXPECT_EQ(bookmarkLines(), (std::vector<std::string>{folderURL}));
    EXPECT_EQ(logCount("setting icon"), 1u);
    // Two mounts and one unmount make three notices; the second mount notifies although the applet
    // had no drive to report.
    EXPECT_EQ(notices().size(), 3u);
}

TEST_F(AssetDrive, TheSwitchesDecideBetweenLinkAndSidebarEntry) {
    // Nothing exists at this path. The link is made all the same, and the check below looks at the
    // link itself, so a dangling one passes.
    mountRoot = "/srv/Assets";
    setPrefs("false", "true");
    EXPECT_EQ(h.send("OnOxmDriveMounted"), "Success");
    EXPECT_FALSE(fs::exists(assetFolder));
    // With the login switch off the applet is not even asked, and no folder is created, yet the
    // sidebar entry is still written.
    EXPECT_EQ(h.sent("IsOxmDriveMounted").size(), 0u);
    EXPECT_EQ(bookmarkLines().size(), 1u);

    // The first half left this file behind; without removing it, the check that the second half
    // writes no entry would fail.
    fs::remove(bookmarks);
    setPrefs("true", "false");
    EXPECT_EQ(h.send("OnOxmDriveMounted"), "Success");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(fs::path(assetFolder) / "Assets")));
    EXPECT_FALSE(fs::exists(bookmarks));
    EXPECT_EQ(notices(), (std::vector<std::string>{notice("OnOxmDriveMounted"), notice("OnOxmDriveMounted")}));
}

TEST_F(AssetDrive, AnExistingEntryOfTheLinksNameIsNotReplaced) {
    fs::create_directories(assetFolder);
    // Same link name as the reported drive but another target, so a replacement would show in
    // read_symlink.
    fs::create_symlink("/srv/old/Assets", fs::path(assetFolder) / "Assets");
    mountRoot = "file:///srv/new/Assets";
    EXPECT_EQ(h.send("OnOxmDriveMounted"), "Success");
    EXPECT_EQ(fs::read_symlink(fs::path(assetFolder) / "Assets"), "/srv/old/Assets");
    // The folder was there already: no icon is set.
    EXPECT_EQ(k3platform::Workspace::iconForFile(assetFolder), "");
}

// Covers relative paths, a last part of "." or "..", a ".." further up, roots with no last part
// and another URL scheme. The encoded forms show that the check must look at the decoded text:
// %2E%2E becomes "..", and a%2F..%2F..%2Foutside holds slashes that appear after decoding. The
// message is still answered with Success; the refusal shows in the log.
TEST_F(AssetDrive, AMountRootThatWouldLeadOutOfItsFolderIsRefusedAndNothingIsWritten) {
    fs::create_directories(assetFolder);
    for (const std::string root : {"../../../outside", "outside", "file:///srv/drive/..", "/srv/a/../../outside",
                                   "file:///srv/%2E%2E/%2E%2E/outside", "file:///srv/a/.", "/", "file:///",
                                   "smb://server/outside", "file:///srv/a%2F..%2F..%2Foutside"}) {
        SCOPED_TRACE(root);
        // Cleared for each root, so the count of one refusal below belongs to this root alone.
        k3platform::clearSystemLog();
        mountRoot = root;
        EXPECT_EQ(h.send("OnOxmDriveMounted"), "Success");
        EXPECT_TRUE(entries(assetFolder).empty());
        // Looks one level up, so a link written beside the asset folder would be noticed as well.
        EXPECT_EQ(entries(support), (std::vector<std::string>{"OXM Assets"}));
        // symlink_status also finds a link whose target is missing, which a plain exists on the
        // path would overlook.
        EXPECT_FALSE(fs::exists(fs::symlink_status(h.path("outside"))));
        EXPECT_EQ(logCount("mount root refused: " + root), 1u);
    }
}

// The applet's reply reaches the system log escaped, whichever line writes it
// (taken, refused, or not linked), so it can neither forge a line nor break
// the log's encoding.
TEST_F(AssetDrive, TheMountRootReachesTheSystemLogEscaped) {
    // If the newline reached the log as it is, the rest would look like a line of its own
    // beginning with "setting icon".
    const std::string forged = "\nsetting icon forged";
    fs::create_directories(assetFolder);
    // An entry of that name makes the link fail.
    std::ofstream(fs::path(assetFolder) / ("Taken" + forged)) << "";
    // One root for each outcome: a usable path, a scheme that is refused, a name already taken by
    // the file above, and bytes that are not valid UTF-8 together with a carriage return.
    for (const std::string& root : {"/srv/D" + forged, "smb://server/D" + forged, "/srv/Taken" + forged,
                                    std::string("/srv/Bad\xff\xc0\r") + forged}) {
        SCOPED_TRACE(root);
        k3platform::clearSystemLog();
        mountRoot = root;
        EXPECT_EQ(h.send("OnOxmDriveMounted"), "Success");
        const auto lines = k3platform::systemLogLines();
        // Without this, an empty log would let the loop below pass without checking a line.
        EXPECT_FALSE(lines.empty());
        for (const std::string& line : lines) {
            // The parameter is unsigned because a plain char may be signed, and bytes from 0x80 up
            // would then be negative and count as control characters.
            EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](unsigned char c) { return c < 0x20; }))
                << line;
            EXPECT_TRUE(StringUtils::IsValidUTF8(line)) << line;
        }
        EXPECT_EQ(logCount("setting icon forged"), 0u);
        // The text must still be there in escaped form, a backslash followed by n, so an
        // implementation that simply dropped the line or the name would fail too.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("\\nsetting icon forged") != std::string::npos;
        }));
    }
}

// Calls the parser without a host. A file URL is decoded, so My%20Drive becomes "My Drive", and
// slashes at the end are dropped before the last part is taken as the name. Doubled slashes inside
// the path stay: "/srv//assets//" gives the target "/srv//assets". A plain path is accepted as it
// is.
TEST(AssetFolderMountRoot, UsableRootsGiveTheLinkNameAndTarget) {
    struct Case {
        std::string reply, name, target;
    };
    for (const Case& c : std::vector<Case>{{"file:///mnt/My%20Drive/", "My Drive", "/mnt/My Drive"},
                                           {"/Volumes/x:", "x:", "/Volumes/x:"},
                                           {"file:///srv//assets//", "assets", "/srv//assets"}}) {
        AssetFolder::MountRoot root;
        ASSERT_TRUE(AssetFolder::parseMountRoot(c.reply, root)) << c.reply;
        EXPECT_EQ(root.linkName, c.name);
        EXPECT_EQ(root.target, c.target);
    }
}

TEST_F(AssetDrive, WithoutTheHostApplicationsIdentifierThereIsNoFolder) {
    // Overwrites the file from SetUp with one that has no identifier; the host has started
    // already, so the lookup has to happen when the mount is handled.
    std::ofstream(h.path("Host.app/Contents/Info.plist")) << "<plist version=\"1.0\"><dict/></plist>\n";
    mountRoot = "/srv/Assets";
    EXPECT_EQ(h.send("OnOxmDriveMounted"), "Success");
    // This is the path that would result if the missing identifier were simply left out of it.
    EXPECT_FALSE(fs::exists(k3platform::settings().homeFolder + "/.local/share/OXM Assets"));
    EXPECT_EQ(h.sent("IsOxmDriveMounted").size(), 0u);
}

// A queued alert (a sign-out confirmation of AppA) is up when the mount fails:
// OK on the mount alert answers nobody; the queued alert keeps its own answer.
TEST_F(AssetDrive, AMountFailureAlertInformsAndItsOkSendsNothing) {
    std::vector<std::string> headings;
    std::vector<std::string> sentWhileOuterUp;
    std::string mountReply;
    auto script = std::make_shared<k3platform::ModalScript>();
    // The send does not return until the mount alert has been closed, so the next two steps run
    // inside it, with both alerts up. mountReply is filled in after the first pressButton.
    script->then([&] { mountReply = h.send("OnMountFailed", "<error>42</error>"); }, "mount fails");
    script->then([&] {
        for (auto* alert : k3platform::Alert::running()) headings.push_back(alert->messageText());
    }, "look");
    // Closes the mount alert, which is the innermost one; the sign-out alert stays up for the
    // steps that follow.
    script->pressButton(0);
    script->then([&] {
        // Serving the queue here gives an answer that was merely posted the chance to go out, so
        // the list taken next would contain it.
        h.pump();
        for (const auto& m : h.sent()) sentWhileOuterUp.push_back(m.message);
    }, "after OK");
    // Index 1 is the cancel button, so the sign-out alert answers with SignOutCancel, which the
    // end of the test looks for.
    script->pressButton(1);
    k3platform::ScopedModalResponder responder(script);

    // Marks how many messages had gone out before the alert, so that setup traffic can be cut off
    // the list below.
    const size_t before = h.sent().size();
    EXPECT_EQ(h.send("ShowAlertWithList",
                     "<AlertWithList><type>modal</type><heading>Sign out?</heading><okText>Sign Out</okText>"
                     "<cancelText>Stay</cancelText><onActionMessage>SignOut</onActionMessage><context>c</context>"
                     "<ActionReceiverClientInfo><id>AppA</id><version>2.0</version></ActionReceiverClientInfo>"
                     "</AlertWithList>"),
              "true");
    // ShowAlertWithList returns before its alert is displayed; serving the queue brings it up and
    // plays the script to its end.
    h.pump();
    EXPECT_EQ(script->remaining(), 0u);
    EXPECT_EQ(mountReply, "Success");
    EXPECT_EQ(headings, (std::vector<std::string>{"Sign out?", "The asset drive could not be mounted."}));
    // Between the outer alert's display and the mount alert's OK, only the notice left.
    std::vector<std::string> afterOuter(sentWhileOuterUp.begin() + static_cast<long>(before), sentWhileOuterUp.end());
    // The outer alert has not been answered at this point, so a SignOut message or showNextScrim
    // in this span could only come from the OK on the mount alert.
    for (const std::string& name : afterOuter) {
        EXPECT_TRUE(name != "SignOut" && name != "SignOutCancel" && name != "showNextScrim" && name.rfind("SignOut", 0) != 0)
            << name;
    }
    EXPECT_EQ(notices(), (std::vector<std::string>{notice("OnOxmMountFailed")}));
    // The queued alert's own answer went to its applet.
    auto answers = h.standIn("AppA").received();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].message, "SignOutCancel");
    // The flag that holds back a further alert has to be down again once the alert is closed, or
    // later failures would show none.
    EXPECT_FALSE(ApplicationContext::GetInstance()->oxmAlertShowing);
}

// The second failure arrives from inside the first one's modal session. It finds an alert up, so
// it skips its own and notifies straight away, while the first notifies after its alert has been
// closed.
TEST_F(AssetDrive, ASecondMountFailureWhileTheAlertIsUpShowsNoAlertButBothNotify) {
    size_t alertsDuring = 0;
    std::vector<std::string> noticesDuring;
    auto script = std::make_shared<k3platform::ModalScript>();
    script->then([&] {
        EXPECT_EQ(h.send("OnMountFailed"), "Success");
        alertsDuring = k3platform::Alert::running().size();
        noticesDuring = notices();
    }, "second failure");
    script->pressButton(0);
    k3platform::ScopedModalResponder responder(script);
    EXPECT_EQ(h.send("OnMountFailed"), "Success");
    EXPECT_EQ(alertsDuring, 1u);
    // The single notice at this moment is that of the second failure; the first one's is still
    // waiting behind its alert.
    EXPECT_EQ(noticesDuring, (std::vector<std::string>{notice("OnOxmMountFailed")}));
    EXPECT_EQ(notices(), (std::vector<std::string>{notice("OnOxmMountFailed"), notice("OnOxmMountFailed")}));
    EXPECT_EQ(h.sent("showNextScrim").size(), 0u);
}

// One script serves two alerts in turn: the first three steps belong to the invalid-URI alert, the
// remaining ones to the mount alert raised at the end. The two kinds shut each other out, but
// differ in what is left over: a suppressed mount failure still sends its notice, a suppressed URI
// report sends none.
TEST_F(AssetDrive, AnInvalidUriAlertShowsAloneAndNotWhileAnotherIsUp) {
    h.host().localisation().setText("$$$/TSRC/OxmInvalidUriPath", "The asset link is not valid.");
    std::vector<std::string> headings;
    auto script = std::make_shared<k3platform::ModalScript>();
    script->then([&] {
        for (auto* alert : k3platform::Alert::running()) headings.push_back(alert->messageText());
        // A mount failure meanwhile: no second alert, its notice at once.
        EXPECT_EQ(h.send("OnMountFailed"), "Success");
        EXPECT_EQ(k3platform::Alert::running().size(), 1u);
    }, "look");
    script->pressButton(0);
    // The same the other way round: the invalid-URI report does nothing at all.
    script->then([&] { EXPECT_EQ(h.send("OnUriHandlerFailed"), "Success"); }, "uri during mount alert");
    script->then([&] { EXPECT_EQ(k3platform::Alert::running().size(), 1u); }, "look again");
    script->pressButton(0);
    k3platform::ScopedModalResponder responder(script);
    EXPECT_EQ(h.send("OnUriHandlerFailed"), "Success");
    EXPECT_EQ(headings, (std::vector<std::string>{"The asset link is not valid."}));
    EXPECT_EQ(notices(), (std::vector<std::string>{notice("OnOxmMountFailed")}));
    EXPECT_EQ(h.send("OnMountFailed"), "Success");
    EXPECT_EQ(script->remaining(), 0u);
    // One notice from the mount failure during the first alert and one from the mount failure that
    // showed its own; the two URI reports added nothing.
    EXPECT_EQ(notices().size(), 2u);
    EXPECT_EQ(h.sent("showNextScrim").size(), 0u);
}

TEST_F(AssetDrive, UnmountFailuresStackAndCredentialFailuresShowTheirLocalisedError) {
    size_t nested = 0;
    auto script = std::make_shared<k3platform::ModalScript>();
    // Unlike mount failures, a second unmount failure is not held back: its alert opens on top of
    // the first, so two buttons have to be pressed, inner alert first.
    script->then([&] { h.send("OnUnMountFailed"); }, "second unmount failure");
    script->then([&] { nested = k3platform::Alert::running().size(); }, "look");
    script->pressButton(0);
    script->pressButton(0);
    k3platform::ScopedModalResponder responder(script);
    EXPECT_EQ(h.send("OnUnMountFailed"), "Success");
    EXPECT_EQ(nested, 2u);
    // An unmount failure informs the user and sends no notice to the preferences view.
    EXPECT_TRUE(notices().empty());

    std::string heading;
    auto second = std::make_shared<k3platform::ModalScript>();
    second->then([&] {
        heading = k3platform::Alert::running().at(0)->messageText();
        EXPECT_TRUE(notices().empty());  // the notice waits for the alert
    }, "look");
    second->pressButton(0);
    k3platform::ScopedModalResponder secondResponder(second);
    // The Error text is used as the last part of a localisation key, so E42 finds the text stored
    // under TSRC/E42 in SetUp.
    EXPECT_EQ(h.send("OnFetchCredentialsFailed", "<FetchCredentialError><Error>E42</Error></FetchCredentialError>"),
              "Success");
    EXPECT_EQ(heading, "Your stored password has expired.");
    EXPECT_EQ(notices(), (std::vector<std::string>{notice("OnFetchCredentialsFailed")}));
    EXPECT_EQ(h.sent("showNextScrim").size(), 0u);
}

// The settings go to the applet in both halves, which is why the count reaches 2. Without the
// feature the log records a failure and no preference is written; with it the login switch goes
// from "false" to "true" and the view is told to enable its checkbox.
TEST_F(AssetDrive, AUriMountSendsTheSettingsAndSwitchesTheLoginOnOnlyWithTheFeature) {
    EXPECT_EQ(h.send("OxmUriHandlerMount"), "Success");
    EXPECT_EQ(h.sent("SendOxmPreferenceToBL").size(), 1u);
    EXPECT_TRUE(notices().empty());
    EXPECT_TRUE(h.logged("OxmUriHandlerMount result Failure"));
    EXPECT_EQ(h.standIn("K3Prefs_CoreExt").count("SetValue"), 0u);

    ApplicationContext::GetInstance()->fxsOxmEnabled = true;
    // The switch has to start off here, otherwise the "true" read back below would prove nothing.
    setPrefs("false", "true");
    EXPECT_EQ(h.send("OxmUriHandlerMount"), "Success");
    EXPECT_EQ(h.sent("SendOxmPreferenceToBL").size(), 2u);
    EXPECT_EQ(ApplicationContext::GetInstance()->getPrefsManager()->getCachedPref("loginToOxmAssets"), "true");
    EXPECT_EQ(notices(), (std::vector<std::string>{notice("EnableLoginToOXMCheckBox")}));
    // The flag sits on the application context, not in the fixture, so the test puts it back
    // itself.
    ApplicationContext::GetInstance()->fxsOxmEnabled = false;
}

// --- the sign-in screen --------------------------------------------------------------------

TEST_F(AssetDrive, TheSignInScreenGetsItsTextsItsErrorAndItsVisibility) {
    auto& loc = h.host().localisation();
    loc.setText("$$$/SignInApp/UsernamePlaceHolder", "User");
    loc.setText("$$$/SignInApp/errorProxyAuthRequired", "Proxy");
    auto screen = [this] {
        std::vector<std::string> out;
        for (const auto& m : h.standIn("K3Container_UICore").received("handleOXMWorkflow")) {
            out.push_back(XmlTree::describe(m.xmlData));
        }
        h.standIn("K3Container_UICore").clearReceived();
        return out;
    };
    EXPECT_EQ(h.send("CreateOXMView"), "true");
    // Two of the texts were given above; the others have no translation here and are sent as empty
    // elements, not left out.
    EXPECT_EQ(screen(), (std::vector<std::string>{
                            "xmldata(guid=,xmldata(messageName=initOXMView,localizedStrings(usernamePlaceHolder=User,"
                            "passwordPlaceHolder=,title=,signInButtonText=,cancelButtonText=,errorAuthFailed=,"
                            "errorHttpSecureFailure=,errorUnreachableServer=,errorOffline=,errorGeneric=,"
                            "errorProxyAuthRequired=Proxy)))"}));

    EXPECT_EQ(h.send("UpdateOXMView", "<OxmViewXml><errorType>errorAuthFailed</errorType></OxmViewXml>"), "true");
    EXPECT_EQ(h.send("UpdateOXMView", "<OxmViewXml/>"), "true");
    // Markup in the error type stays text: one message name, one error.
    EXPECT_EQ(h.send("UpdateOXMView",
                     "<OxmViewXml><errorType>a&lt;/errorType&gt;&lt;messageName&gt;x&amp;</errorType></OxmViewXml>"),
              "true");
    // The third entry contains a decoded end tag and a second messageName as plain text. If the
    // value were put into the outgoing XML without escaping, it would be parsed as elements and
    // the description would differ.
    EXPECT_EQ(screen(), (std::vector<std::string>{
                            "xmldata(guid=,xmldata(messageName=updateOXMView,errorType=errorAuthFailed))",
                            "xmldata(guid=,xmldata(messageName=updateOXMView,errorType=))",
                            "xmldata(guid=,xmldata(messageName=updateOXMView,"
                            "errorType=a</errorType><messageName>x&))"}));

    // Creating and updating the screen do not count as showing it; the state changes with
    // ShowOXMView and HideOXMView.
    EXPECT_EQ(h.send("IsOxmLoginScreenShown"), "false");
    EXPECT_EQ(h.send("ShowOXMView"), "true");
    EXPECT_EQ(h.send("IsOxmLoginScreenShown"), "true");
    EXPECT_EQ(h.send("HideOXMView"), "true");
    EXPECT_EQ(h.send("IsOxmLoginScreenShown"), "false");
    EXPECT_EQ(screen(), (std::vector<std::string>{"xmldata(guid=,xmldata(messageName=showOXMView))",
                                                  "xmldata(guid=,xmldata(messageName=hideOXMView))"}));
    EXPECT_EQ(h.send("ShowOXMView"), "true");
    EXPECT_EQ(h.send("OxmLoginSuccess"), "Success");
    // The screen was shown two steps earlier and no HideOXMView was sent: a successful login takes
    // it down by itself.
    EXPECT_EQ(h.send("IsOxmLoginScreenShown"), "false");
    EXPECT_EQ(notices(), (std::vector<std::string>{notice("OxmLoginSuccess")}));
    EXPECT_EQ(h.send("OnOxmLoginScreenLoaded"), "Success");
    EXPECT_EQ(h.send("OnOxmDriveUnMounted"), "Success");
    EXPECT_EQ(h.send("OnFetchCredentialFound"), "Success");
    EXPECT_EQ(notices().back(), notice("OnFetchCredentialFound"));
}

// The action element inside the payload becomes the name of the message sent on. The payload
// itself is passed along unchanged, and the applet's reply comes back as the reply to the original
// message.
TEST_F(AssetDrive, TheScreensActionsReachTheBusinessLogicAppletUnderTheirOwnName) {
    h.standIn("K3Container_BL").on("SignInOxmUser", "accepted");
    const std::string payload = "<data><action>SignInOxmUser</action><user>ann</user></data>";
    EXPECT_EQ(h.send("OXMSignInEventHandle", payload, "K3Container_UICore"), "accepted");
    auto got = h.standIn("K3Container_BL").received("SignInOxmUser");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].xmlData, payload);
    // The applet sees the native host as the sender, not the view that raised the event.
    EXPECT_EQ(got[0].sourceID, "K3Container_UINative");
}

} // namespace
