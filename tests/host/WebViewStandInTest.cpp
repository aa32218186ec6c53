// The host's core with its fixture files, and the HTML view framework of the
// sign-in views: what they answer and what they keep.
#include "host/CoreStandIn.h"
#include "host/HostXml.h"
#include "host/HtmlViewFramework.h"
#include "host/WebUI.h"
#include "platform/BrowserCallbacks.h"
#include "platform/Object.h"
#include "support/HostHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using k3host::HostMessage;

namespace {

// The setup shared by the tests below: the echo module, with the service hub left out. Each test
// builds its own harness from it, so views, fixtures and prepared answers don't carry over.
k3test::HarnessOptions echoHost() {
    k3test::HarnessOptions o;
    o.modulePath = k3test::echoModulePath();
    o.serviceHub = false;
    return o;
}

// Routes a message through the host under the module's source ID and returns the answer. The
// module itself takes no part, so a test checks just what the host's own receivers do.
std::string ask(k3host::Host& host, const std::string& type, const std::string& target, const std::string& name,
                const std::string& xml = "") {
    HostMessage m;
    m.targetType = type;
    m.targetID = target;
    // Applets are addressed with a version; the Core messages go out with an empty one.
    m.targetVersion = type == "Applet" ? "1.0" : "";
    m.sourceID = "K3Container_UINative";
    m.sourceVersion = "1.0";
    m.message = name;
    m.xmlData = xml;
    k3host::Reply r = host.route(m);
    // A missing reply becomes the text "(null)", so that it can't pass for the empty reply that
    // some requests below are expected to give.
    return r ? *r : "(null)";
}

std::string pyx(k3host::Host& host, const std::string& name, const std::string& xml) {
    return ask(host, "Applet", "PYX_UIX", name, xml);
}

// The browser callback of these tests: keeps what it was called with.
std::atomic<int> g_calls{0};
std::string g_name, g_data;
std::thread::id g_thread;
int recordingCallback(const char* name, const char* data) {
    g_name = name;
    g_data = data;
    g_thread = std::this_thread::get_id();
    ++g_calls;
    // sendBrowserMessage() must return this same number, which shows that the result comes from
    // the callback.
    return 7;
}

} // namespace

TEST(CoreStandIn, AnswersTheAppletDataFromItsFixtureFilesAndElseFromTheBuiltInOnes) {
    k3test::HostHarness h(echoHost());
    k3host::CoreStandIn& core = h.host().core();
    EXPECT_EQ(core.fixtureFile("GetAppletRelationshipInfo"), h.host().dataFolder() + "/Core/GetAppletRelationshipInfo.xml");

    // Built in: a container with four panels, none hidden.
    k3host::HostXml relations(ask(h.host(), "Core", "", "GetAppletRelationshipInfo"));
    ASSERT_TRUE(relations.ok());
    EXPECT_EQ(relations.all("applet_relationship_element").size(), 5u);
    EXPECT_EQ(ask(h.host(), "Core", "", "GetHiddenPanelListInfo"), "<hiddenPanels/>");
    // Only well-formedness is checked here, while the hidden panel list is compared as exact text
    // because it is restored and compared again below.
    EXPECT_TRUE(k3host::HostXml(ask(h.host(), "Core", "", "GetAppletRegistrationInfo")).ok());
    EXPECT_EQ(ask(h.host(), "Core", "", "LoadApplet"), "true");

    // A replaced file answers from the next request on; removing it restores the built-in answer.
    const std::string hidden = "<hiddenPanels><panel>FontsPanel</panel></hiddenPanels>";
    for (const char* message : k3host::CoreStandIn::kFixtureMessages) {
        // Each fixture contains the name of its own message, so an answer taken from the wrong
        // file would show.
        ASSERT_TRUE(core.setFixture(message, std::string("<fixture>") + message + "</fixture>"));
        EXPECT_EQ(ask(h.host(), "Core", "", message), std::string("<fixture>") + message + "</fixture>");
    }
    // This writes over the fixture the loop just set; a file can be replaced without being removed
    // first.
    ASSERT_TRUE(core.setFixture("GetHiddenPanelListInfo", hidden));
    EXPECT_EQ(ask(h.host(), "Core", "", "GetHiddenPanelListInfo"), hidden);
    core.removeFixture("GetHiddenPanelListInfo");
    EXPECT_EQ(ask(h.host(), "Core", "", "GetHiddenPanelListInfo"), "<hiddenPanels/>");
    // A test's own answer still wins over the files.
    h.answer("Core", "LoadApplet", "false");
    EXPECT_EQ(ask(h.host(), "Core", "", "LoadApplet"), "false");
}

TEST(HtmlViewFrameworkStandIn, CreatesShowsResizesAndDetachesViewsByGuid) {
    k3test::HostHarness h(echoHost());
    k3host::HtmlViewFramework& fw = h.host().htmlViews();

    // The pointers are plain text here. No browser message is sent in this test, so the made-up
    // callback address is never used.
    const std::string first = pyx(h.host(), "CreateView",
                                  "<xmldata><parentViewPtr>0x10</parentViewPtr><hostHTMLPath>https://id.example/a</hostHTMLPath>"
                                  "<isLocal>false</isLocal><callbackFnPtr>0x20</callbackFnPtr></xmldata>");
    // A GUID in text form: 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(first.size(), 36u);
    ASSERT_TRUE(fw.view(first));
    EXPECT_EQ(fw.view(first)->hostHTMLPath, "https://id.example/a");
    // CreateView makes an embedded view; attachParentWindow, in the next test, makes one that is
    // not.
    EXPECT_TRUE(fw.view(first)->embedded);

    EXPECT_EQ(pyx(h.host(), "ShowView", "<xmldata><guid>" + first + "</guid><data><isvisible>1</isvisible><mode>signIn</mode></data></xmldata>"),
              "Success");
    EXPECT_TRUE(fw.view(first)->visible);
    EXPECT_EQ(fw.view(first)->mode, "signIn");
    pyx(h.host(), "ResizeView", "<xmldata><guid>" + first + "</guid><data><height>547</height><topY>53</topY></data></xmldata>");
    EXPECT_EQ(fw.view(first)->height, "547");
    EXPECT_EQ(fw.view(first)->topY, "53");
    // A resize without sizes empties the stored height instead of keeping 547, so each request
    // replaces the sizes as a whole. It still counts, which makes two resizes.
    pyx(h.host(), "ResizeView", "<xmldata><guid>" + first + "</guid></xmldata>");
    EXPECT_EQ(fw.view(first)->height, "");
    EXPECT_EQ(fw.view(first)->resizes, 2);

    // A re-creation replaces the old view.
    const std::string second = pyx(h.host(), "CreateView", "<xmldata><oldguid>" + first + "</oldguid></xmldata>");
    EXPECT_NE(second, first);
    EXPECT_FALSE(fw.view(first));
    EXPECT_EQ(fw.views().size(), 1u);

    // An unknown view is refused; a detached one is gone.
    EXPECT_EQ(pyx(h.host(), "ShowView", "<xmldata><guid>nope</guid><isvisible>1</isvisible></xmldata>"), "Failure");
    // Deleting cookies isn't tied to a view: an empty GUID is accepted, unlike the unknown one
    // just above.
    EXPECT_EQ(pyx(h.host(), "deleteCookies", "<xmldata><guid/></xmldata>"), "Success");
    EXPECT_EQ(fw.cookieDeletions(), 1);
    pyx(h.host(), "detachParentWindow", "<xmldata><guid>" + second + "</guid></xmldata>");
    EXPECT_TRUE(fw.views().empty());
}

TEST(HtmlViewFrameworkStandIn, AttachedViewsTakeTheirPageAndRequestsFailOnRequest) {
    k3test::HostHarness h(echoHost());
    k3host::HtmlViewFramework& fw = h.host().htmlViews();
    // Here the caller chooses the GUID, where CreateView makes one up. The root element is spelled
    // "xmlData" in this request and "xmldata" in the others, and both are read.
    const std::string attach = "<xmlData><guid>G-1</guid><parentWindowPtr>0x30</parentWindowPtr>"
                               "<callbackFnPtr>0x20</callbackFnPtr></xmlData>";

    // failNext() is good for one request of that name. The first attach fails and leaves no view
    // behind; the same request then succeeds with nothing reset in between.
    fw.failNext("attachParentWindow");
    EXPECT_EQ(pyx(h.host(), "attachParentWindow", attach), "Failure");
    EXPECT_FALSE(fw.view("G-1"));
    EXPECT_EQ(pyx(h.host(), "attachParentWindow", attach), "Success");
    EXPECT_FALSE(fw.view("G-1")->embedded);
    EXPECT_EQ(fw.view("G-1")->parentPtr, "0x30");

    fw.failNext("processURL");
    EXPECT_EQ(pyx(h.host(), "processURL", "<xmldata><guid>G-1</guid><url>https://id.example/?a=1&amp;b=2</url></xmldata>"),
              "Failure");
    EXPECT_EQ(pyx(h.host(), "processURL", "<xmldata><guid>G-1</guid><url>https://id.example/?a=1&amp;b=2</url></xmldata>"),
              "Success");
    // The "&amp;" of the request is stored as "&", so the view holds the address itself and not
    // its XML form.
    EXPECT_EQ(fw.view("G-1")->url, "https://id.example/?a=1&b=2");

    fw.failNext("CreateView");
    // CreateView normally answers with a GUID, so its failure is an empty reply and not the word
    // "Failure".
    EXPECT_EQ(pyx(h.host(), "CreateView", "<xmldata/>"), "");
    EXPECT_EQ(fw.views().size(), 1u);
}

TEST(HtmlViewFrameworkStandIn, CallsOnlyRegisteredBrowserCallbacksOnEitherThread) {
    k3test::HostHarness h(echoHost());
    k3host::HtmlViewFramework& fw = h.host().htmlViews();
    // The address travels as text inside the XML, and the framework turns it back into a function
    // pointer when it calls.
    const std::string text = k3platform::pointerToText(reinterpret_cast<const void*>(&recordingCallback));
    const std::string guid = pyx(h.host(), "CreateView", "<xmldata><callbackFnPtr>" + text + "</callbackFnPtr></xmldata>");
    const std::string forged = pyx(h.host(), "CreateView", "<xmldata><callbackFnPtr>0x1234</callbackFnPtr></xmldata>");

    // Not registered yet: the address is never called.
    g_calls = 0;
    EXPECT_EQ(fw.sendBrowserMessage(guid, "Ping", "x"), std::nullopt);
    k3platform::registerBrowserCallback(&recordingCallback);
    // Registering one callback doesn't open the way for others: this view's address was never
    // registered, so the answer stays empty, just as for an unknown GUID.
    EXPECT_EQ(fw.sendBrowserMessage(forged, "Ping", "x"), std::nullopt);
    EXPECT_EQ(fw.sendBrowserMessage("unknown", "Ping", "x"), std::nullopt);
    EXPECT_EQ(g_calls.load(), 0);

    EXPECT_EQ(fw.sendBrowserMessage(guid, "SignInDone", "a<b"), 7);
    EXPECT_EQ(g_name, "SignInDone");
    // The data reaches the callback as given, with "<" not escaped.
    EXPECT_EQ(g_data, "a<b");
    EXPECT_EQ(g_thread, std::this_thread::get_id());
    // The last argument moves the call to another thread. The 7 still comes back, so the caller
    // waits for the callback, and reading g_thread afterwards is in order.
    EXPECT_EQ(fw.sendBrowserMessage(guid, "Other", "", true), 7);
    EXPECT_NE(g_thread, std::this_thread::get_id());
    EXPECT_EQ(g_calls.load(), 2);

    // Registration goes through free functions and not through the harness, so it is undone here.
    // The view still holds the address, yet the count stays at 2.
    k3platform::unregisterBrowserCallback(&recordingCallback);
    EXPECT_EQ(fw.sendBrowserMessage(guid, "Ping", "x"), std::nullopt);
    EXPECT_EQ(g_calls.load(), 2);
}

TEST(WebUIStandIn, CreatedViewsAnswerGuidsAndTheirPageReportsItselfWhenAsked) {
    k3test::HostHarness h(echoHost());
    k3host::WebUI& web = h.host().webUI();
    const std::string first = ask(h.host(), "Applet", "K3Container_UICore", "CreateView", "<xmldata/>");
    EXPECT_EQ(first.size(), 36u);
    h.pump();
    EXPECT_TRUE(h.delivered("onDOMReady").empty());

    // The switch counts for views created from here on. The first view never reports, which is why
    // exactly one event of each kind is expected below.
    web.setReportsDocumentReady(true);
    const std::string second = ask(h.host(), "Applet", "K3Container_UICore", "CreateView", "<xmldata/>");
    EXPECT_NE(second, first);
    EXPECT_EQ(web.createdViews(), (std::vector<std::string>{first, second}));
    // Asynchronous, through the main loop: the page reports after the creation returned.
    EXPECT_TRUE(h.delivered("onDOMReady").empty());
    h.pump();
    auto dom = h.delivered("onDOMReady");
    auto doc = h.delivered("onDOCReady");
    ASSERT_EQ(dom.size(), 1u);
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(dom[0].sourceID, "K3Container_UICore");
    EXPECT_EQ(dom[0].targetID, "K3Container_UINative");
    EXPECT_EQ(k3host::HostXml(dom[0].xmlData).text("guid"), second);
    // The plain web UI applet answers creations too.
    EXPECT_EQ(ask(h.host(), "Applet", "K3Container_UI", "CreateView", "<xmldata/>").size(), 36u);
}

TEST(WebUIStandIn, TheMainViewItCreatesIsShownAndSizedThroughTheViewFramework) {
    k3test::HostHarness h(echoHost());
    const std::string main = ask(h.host(), "Applet", "K3Container_UICore", "CreateView",
                                 "<xmldata><parentViewPtr>0x40</parentViewPtr><hostHTMLPath>/ui/index.html</hostHTMLPath>"
                                 "</xmldata>");
    // The view was created through the web UI applet, yet the HTML view framework knows it under
    // the same GUID. The requests below go to the framework's applet and rely on that.
    auto known = h.host().htmlViews().view(main);
    ASSERT_TRUE(known.has_value());
    EXPECT_EQ(known->parentPtr, "0x40");
    EXPECT_EQ(known->hostHTMLPath, "/ui/index.html");

    // The operations the module sends at start-up, to the main view and to the
    // sign-in view that does not exist yet (an empty GUID).
    struct Case {
        std::string name, xml, reply;
    };
    // An empty GUID gets an empty reply and an unknown one "Failure", so the two cases can be told
    // apart. The missing "data" element in the first case is no error.
    const Case cases[] = {
        {"ResizeView", "<xmldata><guid>" + main + "</guid></xmldata>", "Success"},
        {"ShowView", "<xmldata><guid>" + main + "</guid><data><isvisible>1</isvisible></data></xmldata>", "Success"},
        {"ResizeView", "<xmldata><guid/><data><height>53</height><topY>0</topY></data></xmldata>", ""},
        {"ShowView", "<xmldata><guid/><isvisible>0</isvisible></xmldata>", ""},
        {"ShowView", "<xmldata><guid>nobody-made-this</guid><isvisible>0</isvisible></xmldata>", "Failure"},
    };
    for (const auto& c : cases) EXPECT_EQ(pyx(h.host(), c.name, c.xml), c.reply) << c.name << " " << c.xml;
    // Two of the cases ask to hide a view that doesn't exist. The main view is still visible, so
    // neither request fell back to it.
    EXPECT_TRUE(h.host().htmlViews().view(main)->visible);
    EXPECT_EQ(h.host().htmlViews().views().size(), 1u);  // the empty GUID made no view
}
