// The panel tree, the UI configuration, the default panel and the
// loaded-applets list, built from the core's fixture files through UIManager.
#include "UIManagerFixture.h"

#include "preferences/PreferenceManager.h"
#include "support/XmlTree.h"
#include "utils/FileUtils.h"
#include "platform/Settings.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <fstream>

namespace {

using k3test::UIManagerTest;

// Builds one relationship record. An empty parent makes the element standalone and parentType is
// then ignored; otherwise it becomes a panel of that parent. Values are inserted without escaping,
// so they must not contain XML markup characters. The version is fixed at 1.0, which the expected
// strings below rely on.
std::string relation(const std::string& name, const std::string& type, const std::string& parent,
                     const std::string& parentType, const std::string& order) {
    std::string xml = "<applet_relationship_element><name>" + name + "</name><type>" + type +
                      "</type><version>1.0</version>";
    if (parent.empty()) {
        xml += "<relationship>Standalone</relationship>";
    } else {
        xml += "<relationship>PanelOf</relationship><relative_name>" + parent + "</relative_name><relative_type>" +
               parentType + "</relative_type><relative_version>1.0</relative_version>";
    }
    return xml + "<relative_order>" + order + "</relative_order></applet_relationship_element>";
}

// One applet may have several records that differ in type, as HomePanel has for "BL" and "UI". The
// path is relative; the expectations below show it joined to either the installed or the common
// folder.
std::string registration(const std::string& name, const std::string& type, const std::string& path) {
    return "<applet_registration_element><name>" + name + "</name><type>" + type + "</type><module_path>" + path +
           "</module_path></applet_registration_element>";
}

// Eight panels under the container: two of them hidden (one with a panel of its
// own), a manager with one panel, a manager whose only panel is hidden, orders
// that sort as text, a self-reference and a panel registered under "ui" only.
const std::string kRelationships =
    "<applet_relationship_info>" + relation("K3Container", "Container", "", "", "0") +
    relation("HomePanel", "Panel", "K3Container", "Container", "1") +
    relation("FilesPanel", "Panel", "K3Container", "Container", "10") +
    relation("AssetsPanel", "Manager", "K3Container", "Container", "2") +
    relation("AssetsLibrary", "Panel", "AssetsPanel", "Manager", "1") +
    relation("AssetsPanel", "Manager", "AssetsPanel", "Manager", "9") +
    relation("FontsPanel", "Manager", "K3Container", "Container", "3") +
    relation("FontsSubPanel", "Panel", "FontsPanel", "Manager", "1") +
    relation("PictoraPanel", "Manager", "K3Container", "Container", "4") +
    relation("PictoraExtras", "Panel", "PictoraPanel", "Manager", "1") + "</applet_relationship_info>";

// The type's spelling matters: FilesPanel is registered as "ui" and ends up with an empty path,
// while those registered as "UI" get one. FontsPanel has a record although it is hidden, which the
// hidden-panel count depends on.
const std::string kRegistrations =
    "<applet_registration_info>" + registration("K3Container", "Container", "K3Container/K3Container.bundle") +
    registration("K3Container", "UICore", "K3Container/ui/core.html") +
    registration("HomePanel", "BL", "HomePanel/bl/HomePanel.bundle") +
    registration("HomePanel", "UI", "HomePanel/ui/index.html") + registration("FilesPanel", "ui", "FilesPanel/ui") +
    registration("AssetsPanel", "UI", "AssetsPanel/ui") + registration("AssetsLibrary", "UI", "AssetsLibrary/ui") +
    registration("FontsPanel", "UI", "FontsPanel/ui") + registration("PictoraPanel", "UI", "PictoraPanel/ui") +
    "</applet_registration_info>";

// The spelling differs on purpose from FontsPanel and PictoraExtras in the relationships, so
// hiding them works only if names are compared without regard to case.
const std::string kHidden = "<hiddenPanels><panel>FONTSPANEL</panel><panel>pictoraextras</panel></hiddenPanels>";

// applet[id,version,instance,relativeOrder,path,type](children) for every element.
std::string describe(xmlNode* node) {
    std::string out;
    // Walks the siblings and recurses into their children, so a null node gives an empty string
    // and ends the recursion. For example, <a x="1"><b/><c/></a> becomes a[x=1](b,c). Text nodes
    // are skipped, so differences in text content do not show up in a comparison.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (!out.empty()) out += ",";
        out += reinterpret_cast<const char*>(node->name);
        std::string attrs;
        // Attributes keep their document order, so the expected strings also pin the order in
        // which the configuration writes them.
        for (xmlAttr* a = node->properties; a; a = a->next) {
            xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
            attrs += std::string(attrs.empty() ? "" : " ") + reinterpret_cast<const char*>(a->name) + "=" +
                     reinterpret_cast<const char*>(v);
            // xmlNodeGetContent returns an allocated copy that the caller owns; it is released
            // only after its text has been appended.
            xmlFree(v);
        }
        if (!attrs.empty()) out += "[" + attrs + "]";
        std::string inner = describe(node->children);
        if (!inner.empty()) out += "(" + inner + ")";
    }
    return out;
}

std::string describeXml(const std::string& xml) {
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    // A marker instead of an empty string makes a comparison fail visibly when the input is
    // malformed, or when configOf found nothing.
    if (!doc) return "<unparsable>";
    std::string out = describe(xmlDocGetRootElement(doc));
    // The nodes belong to the document, so the description has to be complete before it is freed.
    xmlFreeDoc(doc);
    return out;
}

// The <config> element inside a CreateView payload.
std::string configOf(const std::string& payload) {
    const size_t begin = payload.find("<config>");
    const size_t end = payload.find("</config>");
    if (begin == std::string::npos || end == std::string::npos) return "";
    // The 9 is the length of "</config>", so the closing tag is included and the result parses as
    // a document of its own.
    return payload.substr(begin, end + 9 - begin);
}

struct PanelTreeTest : UIManagerTest {
    std::string installed;  // parent of the host application's bundle folder
    std::string common;     // the maker's shared desktop-components folder

    void SetUp() override {
        UIManagerTest::SetUp();
        // These are the defaults for each test here. A test that needs other data sets the same
        // fixture again before it calls createView, which is when the tree is built.
        ASSERT_TRUE(core().setFixture("GetAppletRelationshipInfo", kRelationships));
        ASSERT_TRUE(core().setFixture("GetAppletRegistrationInfo", kRegistrations));
        ASSERT_TRUE(core().setFixture("GetHiddenPanelListInfo", kHidden));
        // Set before the folders are looked up, so that the installed folder falls inside the
        // test's temporary directory, as the first test asserts before it writes there.
        k3platform::settings().mainExecutable = h->path("inst/Host.app/Contents/MacOS/host");
        BrennUtils::FileUtils::GetDirectoryPath(BrennUtils::FileUtils::kBundleParentDir, installed);
        // Works in place: the string holds the bundle's folder on entry and the folder above it
        // afterwards.
        BrennUtils::FileUtils::GetParentDirectory(installed);
        BrennUtils::FileUtils::GetDirectoryPath(BrennUtils::FileUtils::kDesktopCommonDir, common);
    }
};

TEST_F(PanelTreeTest, EightPanelFixtureGivesTheTreeConfigurationDefaultPanelAndLoadedApplets) {
    // The home panel is installed beside the host application; the others are not.
    ASSERT_EQ(installed.rfind(h->tempDir(), 0), 0u) << installed;
    // The file has to exist before createView, because its presence decides the path: HomePanel
    // resolves to the installed folder, while AssetsPanel, absent there, resolves to the common
    // one.
    std::filesystem::create_directories(installed + "/HomePanel/ui");
    std::ofstream(installed + "/HomePanel/ui/index.html") << "home";

    const std::string reply = ui->createView(false);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The pointer's digits differ from run to run and are left out.
    EXPECT_EQ(reply.rfind("<OutXMLData><MainWindowPtr>0x", 0), 0u) << reply;

    // The tree: orders sort as text, hidden panels and what stands below them are gone,
    // a manager whose only panel is hidden keeps an empty entry, leaves have none.
    const UIManager::PanelMap panels = ui->getPanels();
    // The map iterates in key order, so the expected list is sorted. FontsPanel is missing because
    // it is hidden, and HomePanel because a plain panel without children gets no entry.
    std::vector<std::string> parents;
    for (const auto& [parent, children] : panels) parents.push_back(parent);
    EXPECT_EQ(parents, (std::vector<std::string>{"AssetsPanel", "K3Container", "PictoraPanel"}));
    std::vector<std::string> top;
    for (const auto& [order, child] : panels.at("K3Container")) top.push_back(order + ":" + child.name);
    // The keys are strings, so "10" comes before "2". Comparing them as numbers would move
    // FilesPanel to the end.
    EXPECT_EQ(top, (std::vector<std::string>{"1:HomePanel", "10:FilesPanel", "2:AssetsPanel", "4:PictoraPanel"}));
    // at() throws for a missing key, so this proves that the entry exists as well as that it is
    // empty.
    EXPECT_TRUE(panels.at("PictoraPanel").empty());
    const UIManager::ChildPanel& home = panels.at("K3Container").at("1");
    EXPECT_EQ(home.uiAppletId, "HomePanel_UI");
    EXPECT_EQ(home.blAppletId, "HomePanel_BL");
    EXPECT_EQ(home.type, "Panel");
    EXPECT_EQ(home.version, "1.0");
    EXPECT_EQ(home.instanceId, h->host().instanceID());
    EXPECT_EQ(home.path, installed + "/HomePanel/ui/index.html");
    EXPECT_EQ(panels.at("AssetsPanel").at("1").path, common + "/AssetsLibrary/ui");
    EXPECT_EQ(panels.at("K3Container").at("10").path, "");  // registered as "ui" only
    // Asked in lower case while the fixture says FONTSPANEL, so the lookup must ignore case too.
    EXPECT_TRUE(ApplicationContext::GetInstance()->isHiddenPanel("fontspanel"));

    // The UI configuration inside "CreateView".
    auto created = h->sent("CreateView");
    ASSERT_EQ(created.size(), 1u);
    const std::string inst = h->host().instanceID();
    // The nesting follows the panel map, with the container as root and without an instance.
    // Managers are written as "manager" and panels as "panel". The fixture's record of AssetsPanel
    // as its own child, with order 9, leaves no trace: only AssetsLibrary stands below it.
    EXPECT_EQ(describeXml(configOf(created[0].xmlData)),
              "config(applet[id=K3Container_Container version=1.0 relativeOrder=0 path=" + common +
                  "/K3Container/K3Container.bundle type=manager]("
                  "applet[id=HomePanel_UI version=1.0 instance=" + inst + " relativeOrder=1 path=" + installed +
                  "/HomePanel/ui/index.html type=panel],"
                  "applet[id=FilesPanel_UI version=1.0 instance=" + inst + " relativeOrder=10 path= type=panel],"
                  "applet[id=AssetsPanel_UI version=1.0 instance=" + inst + " relativeOrder=2 path=" + common +
                  "/AssetsPanel/ui type=manager](applet[id=AssetsLibrary_UI version=1.0 instance=" + inst +
                  " relativeOrder=1 path=" + common + "/AssetsLibrary/ui type=panel]),"
                  "applet[id=PictoraPanel_UI version=1.0 instance=" + inst + " relativeOrder=4 path=" + common +
                  "/PictoraPanel/ui type=manager]))");
    k3host::HostXml payload(created[0].xmlData);
    // The fixture hides two names, yet the count is 1. It agrees with the panels registered as
    // "UI" that the tree lacks: of HomePanel, AssetsPanel, AssetsLibrary, FontsPanel and
    // PictoraPanel, only FontsPanel is absent. PictoraExtras has no registration.
    EXPECT_EQ(payload.text("hiddenPanelsCount"), "1");
    EXPECT_EQ(payload.text("hostHTMLPath"), common + "/K3Container/ui/core.html");

    // Nothing chosen by the business logic or the command line: the store's default tab.
    EXPECT_EQ(ui->getDefaultPanel(), "HomePanel_UI");

    // The loaded applets: parents in byte order, then orders; the module and the framework last.
    EXPECT_EQ(XmlTree::describe(ui->getLoadedAppletsXml()),
              "applets(applet(appletID=AssetsLibrary_UI,appletVersion=1.0,instanceID=" + inst + "),"
              "applet(appletID=HomePanel_UI,appletVersion=1.0,instanceID=" + inst + "),"
              "applet(appletID=FilesPanel_UI,appletVersion=1.0,instanceID=" + inst + "),"
              "applet(appletID=AssetsPanel_UI,appletVersion=1.0,instanceID=" + inst + "),"
              "applet(appletID=PictoraPanel_UI,appletVersion=1.0,instanceID=" + inst + "),"
              "applet(appletID=K3Container_UINative,appletVersion=1.0,instanceID=" + inst + "),"
              "applet(appletID=PYX_UIX,appletVersion=1.0,instanceID=UIXInstance))");
}

TEST_F(PanelTreeTest, DefaultPanelFallsThroughCommandLineBusinessLogicAndLastVisitedTab) {
    struct Case {
        const char* commandLineApplet;  // null: no command line
        const char* fromBL;
        const char* lastTab;  // null: the store answers nothing
        const char* expected;
    };
    // Each row removes or spoils one more source. The command line wins over the business logic,
    // which wins over the last tab. A _BL applet is answered with its _UI counterpart, and TSM_UI
    // with AppsPanel_UI. A hidden name is passed over at each stage, and a hidden last tab gives
    // HomePanel_UI. Without any stored answer the result is empty.
    const Case cases[] = {
        {"TSM_UI", "FilesPanel_UI", "AssetsPanel_UI", "AppsPanel_UI"},
        {"HomePanel_BL", "", "AssetsPanel_UI", "HomePanel_UI"},
        {"FontsPanel_BL", "FilesPanel_UI", "AssetsPanel_UI", "FilesPanel_UI"},  // hidden: ignored
        {nullptr, "fontspanel_UI", "AssetsPanel_UI", "AssetsPanel_UI"},
        {nullptr, "", "FONTSPANEL_UI", "HomePanel_UI"},
        {nullptr, "", nullptr, ""},
    };
    // This test never calls createView, so the hidden list has to be loaded by hand. Without it
    // the rows naming FontsPanel would not be passed over.
    ui->initializeHiddenPanelList();
    ApplicationContext* context = ApplicationContext::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.commandLineApplet ? c.commandLineApplet : "-") + " / " + c.fromBL);
        // Set on every round, with an empty string where the row has no command line, so that the
        // applet of an earlier row cannot carry over.
        context->setCommandLineXml(c.commandLineApplet ? std::string("<CommandLineArguments><appletID>") +
                                                             c.commandLineApplet + "</appletID></CommandLineArguments>"
                                                       : "");
        h->answer("K3Container_BL", "FetchDefaultPanel", c.fromBL);
        if (c.lastTab) {
            h->host().preferences().set(PreferenceManager::kGeneralDomain, "lastTabVisited", c.lastTab, false);
        } else {
            // This canned reply replaces the store's own answer and nothing in the loop takes it
            // back, so the row with a null tab belongs at the end of the table.
            h->answer("K3Prefs_CoreExt", "GetValue", "");
        }
        EXPECT_EQ(ui->getDefaultPanel(), c.expected);
    }
}

TEST_F(PanelTreeTest, LaterSiblingOfTheSameOrderWinsAndCyclesEnd) {
    // Early and Late share order 1 under the same parent, so they compete for one map key, and
    // Late stands later in the document. Ping and Pong name each other as parent, which would
    // recurse without end if the walk did not notice a repeat.
    const std::string data = "<applet_relationship_info>" + relation("K3Container", "Container", "", "", "0") +
                             relation("Early", "Manager", "K3Container", "Container", "1") +
                             relation("EarlyChild", "Panel", "Early", "Manager", "1") +
                             relation("Late", "Panel", "K3Container", "Container", "1") +
                             relation("Ping", "Manager", "K3Container", "Container", "2") +
                             relation("Pong", "Manager", "Ping", "Manager", "1") +
                             relation("Ping", "Manager", "Pong", "Manager", "1") + "</applet_relationship_info>";
    ASSERT_TRUE(core().setFixture("GetAppletRelationshipInfo", data));
    // The unclosed element makes the hidden list unparsable. That is logged and createView carries
    // on, so the tree checks below also show that a bad list does not stop the build.
    ASSERT_TRUE(core().setFixture("GetHiddenPanelListInfo", "<hiddenPanels>not xml"));
    ui->createView(false);
    EXPECT_TRUE(h->logged("initializeHiddenPanelList: Response XML is not valid"));

    const UIManager::PanelMap panels = ui->getPanels();
    EXPECT_EQ(panels.at("K3Container").at("1").name, "Late");
    // The loser keeps its own entry, so its panel is still listed and loaded.
    EXPECT_EQ(panels.at("Early").at("1").name, "EarlyChild");
    // Early itself is not loaded, since Late took its place under the container, but its child is.
    // That leaves four panels besides the two fixed loads.
    EXPECT_EQ(h->sent("LoadApplet").size(), 2u + 4u);  // UICore, UI, then EarlyChild, Late, Ping, Pong
    // Ping -> Pong -> Ping is cut where it comes round again.
    EXPECT_EQ(panels.at("Ping").at("1").name, "Pong");
    // Pong must be present before its emptiness means anything: it was visited as a manager, and
    // only its link back to Ping was dropped.
    EXPECT_EQ(panels.count("Pong"), 1u);
    EXPECT_TRUE(panels.at("Pong").empty());
    EXPECT_NE(ui->getLoadedAppletsXml().find("EarlyChild_UI"), std::string::npos);
}

TEST_F(PanelTreeTest, WithoutAStandaloneElementTheContainerIsAnUnderscore) {
    // Only the relationships are replaced; the registrations from SetUp remain and still feed the
    // hidden-panel count.
    ASSERT_TRUE(core().setFixture("GetAppletRelationshipInfo", "<applet_relationship_info/>"));
    ui->createView(false);
    auto created = h->sent("CreateView");
    ASSERT_EQ(created.size(), 1u);
    // The root is still written with its attributes, but they are empty, so the web UI gets a
    // configuration even when there is no tree.
    EXPECT_EQ(describeXml(configOf(created[0].xmlData)),
              "config(applet[id=_ version= relativeOrder= path= type=manager])");
    // With no tree, all five panels registered as "UI" count as missing. FilesPanel, registered as
    // "ui", is not among them.
    EXPECT_EQ(k3host::HostXml(created[0].xmlData).text("hiddenPanelsCount"), "5");
}

TEST_F(PanelTreeTest, TheActiveContainerTellsModalAlertsFromFullScreenViews) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    // 0 and 3 lie on either side of the two meaningful values, so the checks also show that
    // neither query treats just any non-zero container as its own.
    for (int active : {0, 1, 2, 3}) {
        context->activeContainer = active;
        EXPECT_EQ(ui->isModalAlertVisible(), active == 1);
        EXPECT_EQ(ui->isFullScreenViewVisible(), active == 2);
    }
    // The context is shared through GetInstance, so the value is put back to 0 before anything
    // else reads it.
    context->activeContainer = 0;
    EXPECT_EQ(ui->getEffectiveDpiRatio(), 1.0f);
}

} // namespace
