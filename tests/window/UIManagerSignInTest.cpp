// The sign-in views through the host's HTML view framework: creation, show,
// resize, destroy, the type-3 window, and browser messages relayed to the
// business logic from the framework's own thread.
#include "UIManagerFixture.h"

#include "platform/BrowserCallbacks.h"
#include "platform/Object.h"
#include "support/XmlTree.h"
#include "window/IDXType3WindowController.h"

#include <cctype>
#include <thread>

namespace {

using k3test::UIManagerTest;

struct SignInTest : UIManagerTest {
    std::string viewText() { return k3platform::pointerToText(window.view.get()); }
    // A main view as the web UI created it, known to the framework.
    void createMainView() {
        // Fixing the reply fixes the main view's GUID, so expectations can spell out MAIN-VIEW.
        h->standIn("K3Container_UICore").on("CreateView", "MAIN-VIEW");
        ui->createView(false);
        h->host().clearTrace();
    }
};

TEST_F(SignInTest, ShowAndHideResizeOnlyOnAChangeAndAlwaysSendBothShowViews) {
    createMainView();
    ui->setSignInHostHTMLPath("https://id.example/signin?a=1&b=2");
    ui->createSignInView();
    const std::string signIn = ui->getSignInViewGuid();
    // The GUID is read and the trace cleared after creation, so the step lists below hold nothing
    // but what showSignInView sends.
    h->host().clearTrace();

    // Already hidden: the two ShowView messages, no resize.
    ui->showSignInView(false);
    EXPECT_EQ(steps(), (std::vector<std::string>{"ShowView>PYX_UIX", "ShowView>PYX_UIX"}));
    auto shown = traffic();
    // The two envelopes differ in shape: the sign-in view has isvisible directly beside its guid,
    // while the main view has it nested under data.
    EXPECT_EQ(XmlTree::describe(shown[0].xmlData), "xmldata(guid=" + signIn + ",isvisible=0)");
    EXPECT_EQ(XmlTree::describe(shown[1].xmlData), "xmldata(guid=MAIN-VIEW,data(isvisible=1))");
    EXPECT_TRUE(shown[0].mainThread && shown[1].mainThread);

    // Shown over a main view 600 high: a 53-point strip stays, the sign-in view takes the rest.
    h->host().clearTrace();
    ui->showSignInView(true);
    EXPECT_TRUE(ui->isIDXViewShown());
    auto show = traffic();
    ASSERT_EQ(show.size(), 4u);
    // The two heights add up to the main view's: 53 + 547 = 600. The sign-in view's topY equals
    // the strip's height, so the views meet without a gap or overlap.
    EXPECT_EQ(XmlTree::describe(show[0].xmlData), "xmldata(guid=MAIN-VIEW,data(height=53,topY=0))");
    // The two resizes are expected on different threads: the main view's away from the main
    // thread, the sign-in view's on it.
    EXPECT_FALSE(show[0].mainThread);
    EXPECT_EQ(XmlTree::describe(show[1].xmlData), "xmldata(guid=" + signIn + ",data(height=547,topY=53))");
    EXPECT_TRUE(show[1].mainThread);
    EXPECT_EQ(XmlTree::describe(show[2].xmlData), "xmldata(guid=MAIN-VIEW,data(isvisible=1,mode=signIn))");
    EXPECT_EQ(XmlTree::describe(show[3].xmlData), "xmldata(guid=" + signIn + ",isvisible=1)");
    ASSERT_TRUE(pyx().view(signIn));
    EXPECT_TRUE(pyx().view(signIn)->visible);
    EXPECT_EQ(pyx().view(signIn)->height, "547");

    // Hidden again: one full-size resize of the main view.
    h->host().clearTrace();
    ui->showSignInView(false);
    EXPECT_EQ(steps(), (std::vector<std::string>{"ResizeView>PYX_UIX", "ShowView>PYX_UIX", "ShowView>PYX_UIX"}));
    // A guid with no data element is the full-size request; the strip's height and topY must not
    // be sent again.
    EXPECT_EQ(XmlTree::describe(traffic()[0].xmlData), "xmldata(guid=MAIN-VIEW)");
    EXPECT_FALSE(pyx().view(signIn)->visible);
}

// The service's start re-creates the view on a host thread while the sign-in
// view may be showing: the sizes are read from the main window's view on the
// main thread (a window-system object touched elsewhere fails the test).
TEST_F(SignInTest, AResizeAskedForOffTheMainThreadIsDoneOnTheMainThread) {
    createMainView();
    ui->createSignInView();
    const std::string signIn = ui->getSignInViewGuid();
    // Setting the flag directly gives the shown state without the messages of showSignInView, so
    // the resizes below come from resizeView alone.
    ui->m_isSignInViewShown = true;
    h->host().clearTrace();
    // The join blocks this thread before anything is pumped, so resizeView has to queue its
    // main-thread work and return. If it waited for that work, the test would hang here.
    std::thread([this] { ui->resizeView(); }).join();
    // Serves the queued work; the resizes are looked for after this point.
    h->pump();
    auto resized = traffic();
    ASSERT_EQ(resized.size(), 2u);
    EXPECT_EQ(XmlTree::describe(resized[0].xmlData), "xmldata(guid=MAIN-VIEW,data(height=53,topY=0))");
    EXPECT_EQ(XmlTree::describe(resized[1].xmlData), "xmldata(guid=" + signIn + ",data(height=547,topY=53))");
}

TEST_F(SignInTest, CreationPassesTheOldViewThePageAndARegisteredCallback) {
    ui->setSignInHostHTMLPath("https://id.example/signin?a=1&b=2");
    const std::string first = ui->createSignInView();
    // The reply carries the main window's view pointer, not the GUID of the new view; that is read
    // through getSignInViewGuid.
    EXPECT_EQ(first, "<OutXMLData><MainWindowPtr>" + viewText() + "</MainWindowPtr></OutXMLData>");
    auto records = traffic();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].message, "deleteCookies");
    // No sign-in view exists yet, so the cookie request goes out with an empty guid.
    EXPECT_EQ(XmlTree::describe(records[0].xmlData), "xmldata(guid=)");
    EXPECT_FALSE(records[0].mainThread);
    EXPECT_EQ(records[1].message, "CreateView");
    EXPECT_EQ(records[1].targetID, "PYX_UIX");
    EXPECT_EQ(records[1].sourceID, "K3Container_UINative");
    EXPECT_FALSE(records[1].mainThread);
    k3host::HostXml payload(records[1].xmlData);
    // Comparing the ordered list of names checks the order of the children and also that a first
    // creation sends no oldguid.
    std::vector<std::string> names;
    for (const auto& e : payload.children()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"parentViewPtr", "hostHTMLPath", "isLocal", "callbackFnPtr"}));
    EXPECT_EQ(payload.text("parentViewPtr"), viewText());
    // The address holds a bare ampersand and comes back whole after parsing, so it must have been
    // escaped when the payload was built.
    EXPECT_EQ(payload.text("hostHTMLPath"), "https://id.example/signin?a=1&b=2");
    EXPECT_EQ(payload.text("isLocal"), "false");
    // The callback travels as text; turned back into a function pointer, it must be the very
    // function the framework is to call.
    EXPECT_EQ(k3platform::browserCallbackForText(payload.text("callbackFnPtr")), &UIManager::PyxCallback);
    const std::string guid = ui->getSignInViewGuid();
    ASSERT_TRUE(pyx().view(guid));
    EXPECT_FALSE(pyx().view(guid)->visible);  // created hidden

    // A second creation replaces the first view.
    h->host().clearTrace();
    ui->createSignInView();
    records = traffic();
    // This time a view exists, so both the cookie request and the creation name it: the first as
    // guid, the second as oldguid.
    EXPECT_EQ(XmlTree::describe(records[0].xmlData), "xmldata(guid=" + guid + ")");
    EXPECT_EQ(k3host::HostXml(records[1].xmlData).text("oldguid"), guid);
    EXPECT_FALSE(pyx().view(guid));
    EXPECT_NE(ui->getSignInViewGuid(), guid);

    // No main-window view: the cookies still go, the creation does not.
    window.hasView = false;
    h->host().clearTrace();
    EXPECT_EQ(ui->createSignInView(), "<error/>");
    // The missing view is noticed after the cookies are deleted, so exactly one message remains.
    EXPECT_EQ(steps(), (std::vector<std::string>{"deleteCookies>PYX_UIX"}));
}

TEST_F(SignInTest, DestroyingDetachesOnlyViewsThatExist) {
    createMainView();
    ui->createSignInView();
    h->host().clearTrace();

    // No type-3 view was created, so its GUID is empty and nothing is sent.
    ui->destroyType3SignInView();
    EXPECT_TRUE(traffic().empty());
    ui->destroySignInView();
    // The first call emptied the stored GUID, so this repeat adds no message. The two detachments
    // expected below are one for the sign-in view and one for the main view.
    ui->destroySignInView();
    ui->destroyView();
    EXPECT_EQ(steps(), (std::vector<std::string>{"detachParentWindow>PYX_UIX", "detachParentWindow>PYX_UIX"}));
    EXPECT_TRUE(traffic()[0].mainThread);
    EXPECT_EQ(XmlTree::describe(traffic()[1].xmlData), "xmldata(guid=MAIN-VIEW)");
    EXPECT_EQ(ui->getSignInViewGuid(), "");
    EXPECT_EQ(ui->getViewGuid(), "");
    EXPECT_TRUE(pyx().views().empty());
}

TEST_F(SignInTest, TypeThreeWindowAttachesAGuidOfItsOwnAndLoadsThePage) {
    const std::string result = ui->createType3SignInView("https://id.example/t3?x=<1>&y", "Sign in");
    EXPECT_EQ(result, "Success");
    const std::string guid = ui->getType3SignInViewGuid();
    // A GUID in its usual text form has 32 digits and 4 hyphens, which makes 36 characters.
    ASSERT_EQ(guid.size(), 36u);
    // The casts matter because the character tests are undefined for negative values, which a
    // plain char may hold.
    for (char c : guid) EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"createType3Window", "title:Sign in"}));
    EXPECT_EQ(steps(), (std::vector<std::string>{"deleteCookies>PYX_UIX", "attachParentWindow>PYX_UIX",
                                                 "processURL>PYX_UIX"}));
    auto attach = h->sent("attachParentWindow").at(0);
    // The attachment is sent in the name of K3Container_UI, unlike CreateView above, which comes
    // from K3Container_UINative.
    EXPECT_EQ(attach.sourceID, "K3Container_UI");
    EXPECT_EQ(attach.sourceInstanceID, "1");
    EXPECT_EQ(attach.targetInstanceID, "1");
    // The root here is spelled xmlData with a capital D, while processURL below uses xmldata. The
    // comparison is exact, so the two spellings must not be unified on one side alone.
    EXPECT_EQ(XmlTree::describe(attach.xmlData),
              "xmlData(guid=" + guid + ",parentWindowPtr=" + k3platform::pointerToText(window.type3View.get()) +
                  ",callbackFnPtr=" + k3platform::pointerToText(reinterpret_cast<const void*>(&UIManager::PyxCallback)) +
                  ")");
    // The address contains angle brackets and an ampersand. Unescaped, they would break the
    // payload or show up as extra elements in the description.
    EXPECT_EQ(XmlTree::describe(h->sent("processURL").at(0).xmlData),
              "xmldata(guid=" + guid + ",url=https://id.example/t3?x=<1>&y)");
    ASSERT_TRUE(pyx().view(guid));
    EXPECT_EQ(pyx().view(guid)->url, "https://id.example/t3?x=<1>&y");

    // Shown and hidden: the framework's view, then the window.
    h->host().clearTrace();
    ui->showType3SignInView(true);
    ui->showType3SignInView(false);
    auto shows = traffic();
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(XmlTree::describe(shows[0].xmlData), "xmldata(guid=" + guid + ",isvisible=1)");
    EXPECT_FALSE(shows[0].mainThread);
    EXPECT_EQ(XmlTree::describe(shows[1].xmlData), "xmldata(guid=" + guid + ",isvisible=0)");
    EXPECT_EQ(window.calls.back(), "hideType3SignInView");
}

TEST_F(SignInTest, AFailedTypeThreeCreationIsReportedAndGivesTheMainWindowBack) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    // The framework refuses the attachment: "Failure", no page, the old GUID kept.
    pyx().failNext("attachParentWindow");
    EXPECT_EQ(ui->createType3SignInView("https://id.example/t3", "Sign in"), "Failure");
    EXPECT_TRUE(h->sent("processURL").empty());
    // No type-3 creation has succeeded yet, so the old GUID that is kept is the empty one.
    EXPECT_EQ(ui->getType3SignInViewGuid(), "");
    EXPECT_FALSE(context->type3WindowShown);
    EXPECT_EQ(window.calls.back(), "showMainWindow");

    // The page does not load: "Failure", the view stays attached.
    pyx().failNext("processURL");
    EXPECT_EQ(ui->createType3SignInView("https://id.example/t3", "Sign in"), "Failure");
    // The attachment had already succeeded when the page failed, so the GUID is stored and names a
    // view the framework still holds.
    EXPECT_NE(ui->getType3SignInViewGuid(), "");
    EXPECT_TRUE(pyx().view(ui->getType3SignInViewGuid()));

    // The window brought no view, or the main window has none.
    window.type3Available = false;
    window.type3View.reset();
    window.calls.clear();
    EXPECT_EQ(ui->createType3SignInView("https://id.example/t3", "Sign in"), "<error/>");
    // The window is created and titled before its missing view is noticed, so the main window has
    // to be brought back.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"createType3Window", "title:Sign in", "showMainWindow"}));
    EXPECT_FALSE(context->type3WindowShown);
    window.hasView = false;
    window.calls.clear();
    EXPECT_EQ(ui->createType3SignInView("https://id.example/t3", "Sign in"), "<error/>");
    // An empty call list shows that the main window's view is checked before the type-3 window is
    // asked for; nothing was hidden, so nothing needs restoring.
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(SignInTest, BrowserMessagesReachTheBusinessLogicFromTheFrameworksThread) {
    ui->createSignInView();
    const std::string guid = ui->getSignInViewGuid();
    ApplicationContext* context = ApplicationContext::GetInstance();
    h->host().clearTrace();

    EXPECT_EQ(pyx().sendBrowserMessage(guid, "IdxSignInDone", "<token>a&b</token>", true), 0);
    auto relayed = h->sent("IdxSignInDone");
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].targetID, "K3Container_BL");
    EXPECT_EQ(relayed[0].targetVersion, "1.0");
    EXPECT_EQ(relayed[0].sourceID, "K3Container_UI");
    EXPECT_EQ(relayed[0].sourceInstanceID, h->host().instanceID());
    EXPECT_TRUE(relayed[0].isAsync);
    EXPECT_FALSE(relayed[0].enableLog);
    // The page's data is text, never parsed as XML.
    EXPECT_EQ(XmlTree::describe(relayed[0].xmlData), "msgData(data=<token>a&b</token>)");
    EXPECT_TRUE(h->logged("Message received from browser: IdxSignInDone"));
    h->pump();
    EXPECT_EQ(h->standIn("K3Container_BL").count("IdxSignInDone"), 1u);

    // The renderer's end is relayed and counted; past ten the module gives up and quits.
    context->cefHelperCountDueToRelaunch = 0;
    pyx().sendBrowserMessage(guid, "OnRenderProcessTerminated", "");
    EXPECT_EQ(context->cefHelperCountDueToRelaunch.load(), 1);
    EXPECT_EQ(h->sent("OnRenderProcessTerminated").size(), 1u);
    EXPECT_TRUE(h->sent("OnUIQuitConfirmation").empty());
    // Starting from 10, the next termination is the eleventh, the first one past the limit.
    context->cefHelperCountDueToRelaunch = 10;
    pyx().sendBrowserMessage(guid, "OnRenderProcessTerminated", "");
    EXPECT_EQ(h->sent("OnUIQuitConfirmation").size(), 1u);
    EXPECT_TRUE(h->logged("Unable to launch CEF helper after retries."));
    bool failedEvent = false;
    // Several analytics records may have been sent, so one match among them is enough.
    for (const auto& m : h->sent("SendAnalyticsForRook"))
        failedEvent |= m.xmlData.find("TSRC_CEF_HELPER_FAILED") != std::string::npos;
    EXPECT_TRUE(failedEvent);

    // Null texts from a framework read as empty.
    EXPECT_EQ(UIManager::PyxCallback(nullptr, nullptr), 0);
    // With no message name to search for, the record is taken as the last one sent.
    EXPECT_EQ(XmlTree::describe(h->sent().back().xmlData), "msgData(data=)");
}

} // namespace

namespace {

TEST_F(SignInTest, ClosingTheTypeThreeWindowBringsTheEmbeddedViewAndTheMainWindowBack) {
    createMainView();
    ui->setSignInHostHTMLPath("https://id.example/embedded");
    ui->createSignInView();
    const std::string embedded = ui->getSignInViewGuid();
    ASSERT_EQ(ui->createType3SignInView("https://id.example/t3", "Sign in"), "Success");
    const std::string type3 = ui->getType3SignInViewGuid();
    ApplicationContext* context = ApplicationContext::GetInstance();
    ASSERT_TRUE(context->type3WindowShown);

    // A separate window is built for the controller, which makes itself the delegate; close() then
    // reaches the controller through that link.
    auto window3 = std::make_shared<k3platform::Window>(k3platform::Rect{{0, 0}, {400, 500}});
    IDXType3WindowController controller(window3);
    EXPECT_EQ(window3->delegate(), &controller);
    h->host().clearTrace();
    window.calls.clear();
    window3->close();

    EXPECT_FALSE(context->type3WindowShown);
    EXPECT_EQ(ui->getType3SignInViewGuid(), "");
    EXPECT_FALSE(pyx().view(type3));
    auto records = traffic();
    ASSERT_GE(records.size(), 3u);
    // The order counts: the type-3 view is detached first, then the cookies go, and then the
    // embedded view is created anew.
    EXPECT_EQ(records[0].message, "detachParentWindow");
    EXPECT_EQ(k3host::HostXml(records[0].xmlData).text("guid"), type3);
    EXPECT_EQ(records[1].message, "deleteCookies");
    EXPECT_EQ(records[2].message, "CreateView");
    EXPECT_EQ(k3host::HostXml(records[2].xmlData).text("oldguid"), embedded);
    // The page address set before the type-3 sign-in must have been remembered, since nothing
    // passes it again here.
    EXPECT_EQ(k3host::HostXml(records[2].xmlData).text("hostHTMLPath"), "https://id.example/embedded");
    EXPECT_TRUE(ui->isIDXViewShown());
    ASSERT_TRUE(pyx().view(ui->getSignInViewGuid()));
    // createSignInView alone leaves its view hidden, so closing the window must also show the new
    // one.
    EXPECT_TRUE(pyx().view(ui->getSignInViewGuid())->visible);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"showMainWindow"}));
}

} // namespace
