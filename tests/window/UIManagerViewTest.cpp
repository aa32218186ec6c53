// The main web view through the host stand-in: creation, the document wait,
// the initialisation sequence and the envelope of every message to the web UI.
#include "UIManagerFixture.h"

#include "platform/Clock.h"
#include "platform/Object.h"
#include "preferences/PreferenceManager.h"
#include "support/XmlTree.h"
#include "utils/FileUtils.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using k3test::UIManagerTest;
using std::chrono::milliseconds;

std::vector<std::string> childNames(const std::string& xml) {
    std::vector<std::string> out;
    for (const auto& e : k3host::HostXml(xml).children()) out.push_back(e.name);
    return out;
}

// Numbers the views it hands out, so the first creation yields VIEW-1 and the second VIEW-2, and a
// message carrying a stale GUID can be told apart. Setting the document flag inside the CreateView
// reply spares these tests the timed wait; a test that needs the wait installs its own reply.
struct ViewTest : UIManagerTest {
    int created = 0;
    void SetUp() override {
        UIManagerTest::SetUp();
        // The web UI reports its document while the view is being created.
        h->standIn("K3Container_UICore").on("CreateView", [this](const k3host::HostMessage&) -> k3host::Reply {
            ui->m_isDOMReady = true;
            return "VIEW-" + std::to_string(++created);
        });
    }
};

// Positions in the step list are also the indexes used on the records further down: CreateView is
// the tenth step and is read as records[9], the home panel's Init as records[15]. Adding or moving
// a message therefore shifts the later indexes too.
TEST_F(ViewTest, CreateViewSendsLoadsTheViewRequestAndTheInitialisationInOrder) {
    EXPECT_FALSE(ui->m_isViewCreated);
    const std::string reply = ui->createView(true);
    const std::string viewText = k3platform::pointerToText(window.view.get());
    EXPECT_EQ(reply, "<OutXMLData><MainWindowPtr>" + viewText + "</MainWindowPtr></OutXMLData>");
    EXPECT_TRUE(ui->m_isViewCreated);
    EXPECT_TRUE(ui->m_isDOMReady);
    EXPECT_EQ(ui->getViewGuid(), "VIEW-1");

    // The built-in core data: the container with the home, apps, files and fonts panels.
    EXPECT_EQ(steps(), (std::vector<std::string>{
                           "GetHiddenPanelListInfo>Core", "GetAppletRelationshipInfo>Core",
                           "GetAppletRegistrationInfo>Core", "LoadApplet>K3Container_UICore",
                           "LoadApplet>K3Container_UI", "LoadApplet>HomePanel_UI", "LoadApplet>AppsPanel_UI",
                           "LoadApplet>FilesPanel_UI", "LoadApplet>FontsPanel_UI", "CreateView>K3Container_UICore",
                           "PinToMenu>K3Container_UICore", "INIT>K3Container_UI", "Init>AppsPanel_BL",
                           "Init>FilesPanel_BL", "Init>FontsPanel_BL", "Init>HomePanel_BL",
                           "FetchDefaultPanel>K3Container_BL", "ShowTab>K3Container_UICore",
                           "ShowWaitingSpinner>K3Container_UICore", "ResizeView>PYX_UIX", "ShowView>PYX_UIX",
                           "ShowView>PYX_UIX", "CreateSelfUpdateDeprecatedBanner>K3Container_UICore",
                           "ShowSelfUpdateDeprecatedBanner>K3Container_UICore"}));

    const std::string inst = h->host().instanceID();
    auto records = traffic();
    // The core's queries: the hidden panels stamped by the gateway, the others bare.
    EXPECT_EQ(records[0].targetID, "Core");
    EXPECT_EQ(records[0].targetVersion, "1.0");
    EXPECT_EQ(records[0].sourceID, "K3Container_UINative");
    EXPECT_EQ(records[1].sourceID, "");
    EXPECT_EQ(records[1].xmlData, "");
    // Each panel's load request names that panel alone.
    EXPECT_EQ(records[5].targetType, "Core");
    EXPECT_EQ(records[5].targetVersion, "1.0");
    EXPECT_EQ(records[5].sourceInstanceID, inst);
    EXPECT_EQ(XmlTree::describe(records[5].xmlData), "applet(CommandLineArguments=)");
    // The description of this payload shows no attributes, so the applet's ID and version are
    // compared separately.
    EXPECT_EQ(k3host::HostXml(records[5].xmlData).all("applet")[0].attributes,
              (std::map<std::string, std::string>{{"appletID", "HomePanel_UI"}, {"appletVersion", "1.0"}}));
    EXPECT_EQ(XmlTree::describe(records[4].xmlData), "applet=");
    EXPECT_EQ(XmlTree::describe(records[3].xmlData),
              "applet(CommandLineArguments(appletID=K3Container_UICore,appletVersion=1.0,instanceID=1))");

    // The view request.
    const k3host::HostMessage& create = records[9];
    EXPECT_TRUE(create.mainThread);
    EXPECT_FALSE(create.isAsync);
    EXPECT_EQ(create.sourceID, "K3Container_UINative");
    EXPECT_EQ(create.sourceInstanceID, inst);
    // The exact list of children also proves that a first creation has no oldguid.
    EXPECT_EQ(childNames(create.xmlData),
              (std::vector<std::string>{"parentViewPtr", "instanceId", "hostHTMLPath", "locale",
                                        "selfUpdateDeprecatedBannerText", "selfUpdateDeprecatedBannerLearnMoreText",
                                        "loadTimeDelayHeader", "loadTimeDelayContent", "appletBasePath", "config",
                                        "hiddenPanelsCount"}));
    k3host::HostXml payload(create.xmlData);
    std::string common;
    BrennUtils::FileUtils::GetDirectoryPath(BrennUtils::FileUtils::kDesktopCommonDir, common);
    EXPECT_EQ(payload.text("parentViewPtr"), viewText);
    EXPECT_EQ(payload.text("instanceId"), inst);
    EXPECT_EQ(payload.text("hostHTMLPath"), common + "/K3Container/UI/index.html");
    EXPECT_EQ(payload.text("locale"), "en_US");
    EXPECT_EQ(payload.text("hiddenPanelsCount"), "1");
    std::string base = ApplicationContext::GetInstance()->getExternalGateway()->getAppletDIR();
    // The path is shortened in place: the web UI is given the parent of the applet directory, not
    // the directory itself.
    BrennUtils::FileUtils::GetParentDirectory(base);
    EXPECT_EQ(payload.text("appletBasePath"), base);

    // Pinned as the store's default says, then the initialisation in the envelope of the new view.
    EXPECT_EQ(XmlTree::describe(records[10].xmlData), "xmldata(guid=VIEW-1,isPin=true)");
    // INIT goes to the web UI and carries the view's GUID; the Init messages to the panels'
    // business logic carry reloadData alone.
    EXPECT_EQ(XmlTree::describe(records[11].xmlData), "xmldata(guid=VIEW-1,reloadData=true)");
    EXPECT_EQ(XmlTree::describe(records[12].xmlData), "xmldata(reloadData=true)");
    EXPECT_FALSE(records[12].isAsync);
    EXPECT_EQ(records[12].sourceID, "K3Container_UINative");
    EXPECT_TRUE(records[15].isAsync);  // the home panel last, without waiting
    // The tab is the answer to FetchDefaultPanel, the step just before, so that request cannot
    // move behind ShowTab.
    EXPECT_EQ(XmlTree::describe(records[17].xmlData), "xmldata(guid=VIEW-1,data(TabId=HomePanel_UI))");
    EXPECT_EQ(XmlTree::describe(records[18].xmlData), "xmldata(guid=VIEW-1,isVisible=false)");
    EXPECT_EQ(XmlTree::describe(records[22].xmlData), "xmldata(guid=VIEW-1,data(TabId=K3Container_UI))");
    EXPECT_EQ(XmlTree::describe(records[23].xmlData), "xmldata(guid=VIEW-1,isVisible=false)");

    // A second creation names the first view as the old one; later messages carry the new one.
    h->host().clearTrace();
    ui->createView(true);
    auto again = h->sent("CreateView");
    ASSERT_EQ(again.size(), 1u);
    // oldguid goes ahead of all the other children, in front of parentViewPtr.
    EXPECT_EQ(childNames(again[0].xmlData).front(), "oldguid");
    EXPECT_EQ(k3host::HostXml(again[0].xmlData).text("oldguid"), "VIEW-1");
    EXPECT_EQ(k3host::HostXml(h->sent("INIT").at(0).xmlData).text("guid"), "VIEW-2");
}

TEST_F(ViewTest, TheDocumentWaitIsTwentyPollsOfTheClockThenInitialisationRunsAnyway) {
    // With a virtual clock, time moves when this test advances it, so two seconds of waiting can
    // be stepped through exactly.
    k3platform::ScopedVirtualClock virtualTime;
    // Replaces the reply from SetUp with one that leaves the document flag unset, so the wait has
    // to run out.
    h->standIn("K3Container_UICore").on("CreateView", "VIEW-W");
    const auto start = k3platform::Clock::now();
    std::atomic<bool> done{false};
    // createView blocks while it polls, so it runs on its own thread and leaves this one free to
    // serve main-thread work and move the clock.
    std::thread creator([&] {
        ui->createView(true);
        done = true;
    });
    // CreateView is delivered on the main thread, so this thread must pump for the creator to get
    // past it. PinToMenu follows the creation, and the clock has not moved until then.
    ASSERT_TRUE(h->pumpUntil([&] { return !h->sent("PinToMenu").empty(); }));
    // Twenty polls of 100 ms: nothing is initialised before two seconds have passed.
    while (k3platform::Clock::now() - start < milliseconds(1990)) {
        k3platform::Clock::advance(milliseconds(10));
        // A short real sleep lets the creator thread see the new virtual time before the next
        // check.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Twenty polls of 100 ms end at 2000 ms. This loop stops at 1990, one tick of 10 ms before
        // INIT may appear.
        ASSERT_TRUE(h->sent("INIT").empty());
    }
    // The ceiling of 5000 ms ends the clock's advance even if the creator has not finished.
    while (!done && k3platform::Clock::now() - start < milliseconds(5000)) {
        k3platform::Clock::advance(milliseconds(10));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    creator.join();
    EXPECT_GE(k3platform::Clock::now() - start, milliseconds(2000));
    // The document never reported itself, yet the view counts as created and INIT goes out once.
    EXPECT_FALSE(ui->m_isDOMReady);
    EXPECT_TRUE(ui->m_isViewCreated);
    EXPECT_EQ(h->sent("INIT").size(), 1u);
    EXPECT_EQ(h->sent("ShowSelfUpdateDeprecatedBanner").size(), 1u);
}

TEST_F(ViewTest, WithoutAMainWindowViewNothingIsCreatedAndTheLockIsFree) {
    // Fills the panels first; otherwise finding them empty after the failed creation would prove
    // nothing.
    ui->createView(false);
    ASSERT_FALSE(ui->getPanels().empty());
    h->host().clearTrace();
    // The earlier creation set this flag. Cleared here, it shows that the failing call does not
    // set it.
    ui->m_isViewCreated = false;
    window.hasView = false;
    ApplicationContext::GetInstance()->stageRedirectedColour = true;

    EXPECT_EQ(ui->createView(true), "<error/>");
    EXPECT_TRUE(h->logged("Inside createView, Main Window ptr is NULL"));
    // The hidden-panel query and the colour precede the check for the window's view; no applet is
    // loaded after it fails.
    EXPECT_EQ(steps(), (std::vector<std::string>{"GetHiddenPanelListInfo>Core",
                                                 "ApplyStageRedirectedColour>K3Container_UICore"}));
    EXPECT_TRUE(ui->getPanels().empty());
    EXPECT_FALSE(ui->m_isViewCreated);
    // With the panels gone, the list still names the native container and the framework.
    EXPECT_EQ(XmlTree::describe(ui->getLoadedAppletsXml()),
              "applets(applet(appletID=K3Container_UINative,appletVersion=1.0,instanceID=" + h->host().instanceID() +
                  "),applet(appletID=PYX_UIX,appletVersion=1.0,instanceID=UIXInstance))");

    // The lock went with the early return: another thread creates the view.
    window.hasView = true;
    std::string other;
    // The call has to come from another thread: a lock left held by this one would block it and
    // the join would hang, whereas this thread might be able to enter its own lock again.
    std::thread([&] { other = ui->createView(false); }).join();
    EXPECT_NE(other, "<error/>");
    // Stage colour: once before the view exists and once after the initialisation.
    h->host().clearTrace();
    ui->initView(true);
    // The colour must be the last step, after the initialisation messages.
    EXPECT_EQ(steps().back(), "ApplyStageRedirectedColour>K3Container_UICore");
    // The context is shared between tests, so a flag left on would add a colour message to their
    // step lists.
    ApplicationContext::GetInstance()->stageRedirectedColour = false;
}

TEST_F(ViewTest, CreateViewWithoutInitialisationHidesTheSignInViewAndPinsAsThePreferenceSays) {
    struct Case {
        const char* stored;  // null: nothing stored, the store answers the default
        const char* pin;
    };
    // The stored text is compared exactly: TRUE in capitals and an empty value both mean not
    // pinned, while a missing value falls back to the default of true.
    for (const Case& c : {Case{nullptr, "true"}, Case{"true", "true"}, Case{"TRUE", "false"},
                          Case{"false", "false"}, Case{"", "false"}}) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        if (c.stored) h->host().preferences().set(PreferenceManager::kGeneralDomain, "attachWindowToMenuBar", c.stored, true);
        else h->host().preferences().erase(PreferenceManager::kGeneralDomain, "attachWindowToMenuBar", true);
        h->host().clearTrace();
        ui->createView(false);
        auto pins = h->sent("PinToMenu");
        ASSERT_EQ(pins.size(), 1u);
        EXPECT_EQ(k3host::HostXml(pins[0].xmlData).text("isPin"), c.pin);
        EXPECT_TRUE(h->sent("INIT").empty());
        // Even without initialisation, the sign-in view's hiding sends its pair of ShowView
        // messages.
        EXPECT_EQ(h->sent("ShowView").size(), 2u);
        EXPECT_FALSE(ui->isIDXViewShown());
    }
}

TEST_F(ViewTest, EnvelopesCarryTheViewGuidAndEscapedTabIds) {
    struct Case {
        const char* xmlData;
        bool toCore;
        const char* target;
        const char* tree;
    };
    // No view exists in this test, so the guid is empty throughout. Text that does not parse is
    // dropped and leaves the guid alone, and a payload with its own xmldata root is nested whole
    // rather than merged. The boolean picks the target, K3Container_UICore or K3Container_UI.
    const Case cases[] = {
        {"", true, "K3Container_UICore", "xmldata(guid=)"},
        {"<unclosed>", true, "K3Container_UICore", "xmldata(guid=)"},
        {"<isPin>true</isPin>", true, "K3Container_UICore", "xmldata(guid=,isPin=true)"},
        {"<xmldata><a>1</a></xmldata>", false, "K3Container_UI", "xmldata(guid=,xmldata(a=1))"},
    };
    for (const Case& c : cases) {
        h->host().clearTrace();
        ui->sendMessageToUI("Probe", c.xmlData, c.toCore);
        auto sent = h->sent("Probe");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].targetID, c.target);
        EXPECT_EQ(XmlTree::describe(sent[0].xmlData), c.tree) << c.xmlData;
    }

    // A tab ID from the business logic that is not plain text stays the tab ID.
    h->answer("K3Container_BL", "FetchDefaultPanel", "Evil</TabId><x/>&");
    h->host().clearTrace();
    ui->initView(true);
    EXPECT_EQ(k3host::HostXml(h->sent("ShowTab").at(0).xmlData).text("TabId"), "Evil</TabId><x/>&");
}

TEST_F(ViewTest, TheDeprecationBannerShowsOnlyForStateOneAndACachedCancelOfFalse) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    PreferenceManager* prefs = context->getPrefsManager();
    struct Case {
        int state;
        const char* cancel;
        const char* visible;
    };
    // Both conditions must hold: state 1 with an empty cached value stays hidden, because empty is
    // not the text false, and state 0 stays hidden even with false.
    for (const Case& c : {Case{1, "false", "true"}, Case{1, "", "false"}, Case{1, "true", "false"},
                          Case{0, "false", "false"}}) {
        context->selfUpdateDeprecatedBannerState = c.state;
        prefs->setCachedPref("selfUpdateDeprecatedBannerCancelClicked", c.cancel);
        h->host().clearTrace();
        ui->initView(true);
        EXPECT_EQ(k3host::HostXml(h->sent("ShowSelfUpdateDeprecatedBanner").at(0).xmlData).text("isVisible"),
                  c.visible);
        bool tracked = false;
        for (const auto& m : h->sent())
            tracked |= m.xmlData.find("TSRC_UPDATE_DEPRECATE_BANNER_SHOWN") != std::string::npos;
        // The analytics event must accompany the banner when it is visible and be absent when it
        // is not.
        EXPECT_EQ(tracked, std::string(c.visible) == "true");
    }
    context->selfUpdateDeprecatedBannerState = 0;
}

} // namespace

namespace {

TEST_F(ViewTest, ACreationDeliveredBackDuringALoadAndReadersOnOtherThreadsAreSafe) {
    // The core answers one load request by having the module create the view again
    // on the same thread, as a message delivered back into the module would.
    std::atomic<int> nested{0};
    // The handler is installed on Core, although the message's target ID is the panel being
    // loaded.
    h->standIn("Core").on("LoadApplet", [this, &nested](const k3host::HostMessage& m) -> k3host::Reply {
        // The counter lets the first FilesPanel_UI load of a round start the nested creation. That
        // creation loads the same panel itself, and without the counter it would recurse without
        // end.
        if (m.targetID == "FilesPanel_UI" && nested.fetch_add(1) == 0) ui->createView(false);
        return "true";
    });
    std::atomic<bool> stop{false};
    // Reads the applets, the panels and the view's GUID while creations replace them, so a lock
    // missing on either side has a chance to show.
    std::thread reader([&] {
        while (!stop) {
            ui->getLoadedAppletsXml();
            ui->sendMessageToUI("Probe", "<a/>", true);
            ui->getPanels();
        }
    });
    for (int i = 0; i < 3; ++i) {
        // Resetting the counter gives each of the three rounds a nested creation of its own.
        nested = 0;
        EXPECT_NE(ui->createView(true), "<error/>");
    }
    stop = true;
    reader.join();
    // The outer run went on with its own copy of the tree: every panel got its "Init".
    EXPECT_EQ(ui->getPanels().at("K3Container").size(), 4u);
    // Three rounds times four panels make 12. The nested creations run without initialisation and
    // add none, so all of these come from the outer runs.
    EXPECT_EQ(h->sent("Init").size(), 3u * 4u);
}

} // namespace
