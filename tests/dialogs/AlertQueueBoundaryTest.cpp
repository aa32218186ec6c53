// Alerts asked for through processMessage: what the user sees, and where the
// answer of a pressed button goes.
#include "support/HostHarness.h"
#include "platform/Alert.h"
#include "platform/ModalScript.h"
#include "platform/ScreenDump.h"
#include "platform/Testing.h"
#include "platform/UserActions.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>

using k3host::HostMessage;

namespace {

std::string alertXml(const std::string& type, const std::string& heading, const std::string& ok,
                     const std::string& cancel, const std::string& onAction, const std::string& context,
                     const std::string& applet, const std::string& instance = "I-1") {
    return "<AlertWithList><type>" + type + "</type><heading>" + heading + "</heading>"
           "<subHeading>Some files could not be synced.</subHeading><okText>" + ok + "</okText>"
           "<cancelText>" + cancel + "</cancelText><onActionMessage>" + onAction + "</onActionMessage>"
           "<context>" + context + "</context><sendViaMainThread>true</sendViaMainThread>"
           "<ActionReceiverClientInfo><id>" + applet + "</id><version>2.0</version><instanceId>" + instance +
           "</instanceId></ActionReceiverClientInfo></AlertWithList>";
}

// Index of the first record of that name among everything the module sent, or -1.
int indexOf(const std::vector<HostMessage>& sent, const std::string& name) {
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].message == name) return static_cast<int>(i);
    }
    return -1;
}

// Fixture that drives the module through the host harness and also looks into the loaded module
// for its showingModelAlert flag. The harness is a member, so it is built before SetUp runs and
// lives until after TearDown.
class AlertQueueBoundary : public ::testing::Test {
protected:
    void SetUp() override {
        k3platform::resetWindowSystem();
        k3platform::ModalSessions::setFailureHandler(
            [](const std::string& what) { ADD_FAILURE() << "modal session: " << what; });
        ASSERT_TRUE(h.started()) << h.host().error();
        // RTLD_NOLOAD yields a handle only if the module is already in the process, so this finds
        // the copy that is loaded and never loads a second one. The handle still counts as a
        // reference, which TearDown gives back with dlclose.
        module = dlopen(k3test::bundleModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr);
        // The flag is read through its address in the module, so the tests see its current value
        // at any moment, even from inside a running alert.
        flag = static_cast<bool*>(dlsym(module, "showingModelAlert"));
        ASSERT_NE(flag, nullptr);
        for (const char* id : {"AppA", "AppB"}) h.host().add(std::make_unique<k3host::StandIn>("Applet", id, "2.0"));
    }
    // Runs even when an assertion stopped SetUp early, hence the null check on module.
    void TearDown() override {
        k3platform::ModalSessions::setFailureHandler(nullptr);
        if (module) dlclose(module);
        k3platform::resetWindowSystem();
    }

    k3test::HarnessOptions quiet() {
        k3test::HarnessOptions o;
        o.serviceHub = false;
        return o;
    }
    // quiet() touches no other member, so it can be called here while the rest of the fixture is
    // not yet initialised.
    k3test::HostHarness h{quiet()};
    void* module = nullptr;
    bool* flag = nullptr;
};

TEST_F(AlertQueueBoundary, TheSecondButtonSendsTheCancelAnswerWithTheContextThenShowNextScrim) {
    std::string screen;
    bool flagDuring = false;
    auto script = std::make_shared<k3platform::ModalScript>();
    // Script steps run while the alert is up, inside the h.send call below, so what they see has
    // to be kept in variables and checked after the call.
    script->then([&] {
        screen = k3platform::dumpScreen();
        flagDuring = *flag;
    }, "look");
    // Buttons count from 0, so 1 is the second one, Later, which has to give the cancel answer.
    script->pressButton(1);
    k3platform::ScopedModalResponder responder(script);

    EXPECT_FALSE(*flag);
    // send returns only once the alert has been answered, which is why the script has nothing left
    // and the flag is down again right after it.
    EXPECT_EQ(h.send("ShowAlertWithList", alertXml("modal", "Sync stopped", "Retry", "Later", "OnSyncAlert",
                                                   "ctx-42", "AppA")),
              "true");
    EXPECT_EQ(script->remaining(), 0u);
    EXPECT_TRUE(flagDuring);
    EXPECT_FALSE(*flag);

    // The user saw a native alert with the heading, the text and both buttons.
    EXPECT_NE(screen.find("NSAlertPanel"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Sync stopped"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Some files could not be synced."), std::string::npos) << screen;
    EXPECT_NE(screen.find("\"Retry\""), std::string::npos) << screen;
    EXPECT_NE(screen.find("\"Later\""), std::string::npos) << screen;
    EXPECT_NE(screen.find("Modal alert"), std::string::npos) << screen;

    h.pump();
    const auto sent = h.sent();
    const int answer = indexOf(sent, "OnSyncAlertCancel");
    const int scrim = indexOf(sent, "showNextScrim");
    ASSERT_GE(answer, 0);
    // As answer is at least 0 here, this also fails when showNextScrim was not sent at all and
    // scrim is -1.
    ASSERT_GT(scrim, answer);
    // indexOf compares whole names, so OnSyncAlertCancel does not count as OnSyncAlert.
    EXPECT_EQ(indexOf(sent, "OnSyncAlert"), -1);
    const HostMessage& a = sent[static_cast<size_t>(answer)];
    EXPECT_EQ(a.targetType, "Applet");
    EXPECT_EQ(a.targetID, "AppA");
    EXPECT_EQ(a.targetVersion, "2.0");
    EXPECT_EQ(a.targetInstanceID, "I-1");
    EXPECT_EQ(a.sourceID, "K3Container_UINative");
    EXPECT_EQ(a.xmlData, "ctx-42");
    EXPECT_TRUE(a.isAsync);
    EXPECT_TRUE(a.mainThread);
    const HostMessage& s = sent[static_cast<size_t>(scrim)];
    EXPECT_EQ(s.targetID, "K3Container_BL");
    EXPECT_EQ(s.xmlData, "");
    EXPECT_FALSE(s.isAsync);

    // It reached the applet that asked, and no other.
    auto received = h.standIn("AppA").received("OnSyncAlertCancel");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].xmlData, "ctx-42");
    EXPECT_EQ(h.standIn("AppB").received().size(), 0u);
    EXPECT_EQ(h.standIn("K3Container_BL").count("showNextScrim"), 1u);
}

// The steps nest: the first blocks in its own send, so the second and third run in the inner
// alert's session, and the last runs once the first has returned to the outer one. The flag must
// stay up after the inner alert closes, and each answer must carry the name, context and applet of
// its own alert.
TEST_F(AlertQueueBoundary, ANestedAlertAnsweredFirstGoesToItsOwnApplet) {
    bool flagInnerDone = false;
    size_t alertsUp = 0;
    auto script = std::make_shared<k3platform::ModalScript>();
    script->then([&] {
        // Delivered while the outer alert is up: a second alert opens inside it.
        EXPECT_EQ(h.send("ShowAlertWithList",
                         alertXml("modal_noTitle", "Inner", "OK", "", "OnInner", "inner-ctx", "AppB")),
                  "true");
        flagInnerDone = *flag;  // the outer alert is still up
    }, "deliver the inner alert");
    script->then([&] { alertsUp = k3platform::Alert::running().size(); }, "count");
    script->pressButton(0);  // the inner alert's only button
    script->pressButton(1);  // then the outer alert's second button
    k3platform::ScopedModalResponder responder(script);

    EXPECT_EQ(h.send("ShowAlertWithList",
                     alertXml("modal", "Outer", "Yes", "No", "OnOuter", "outer-ctx", "AppA")),
              "true");
    EXPECT_EQ(script->remaining(), 0u);
    EXPECT_TRUE(flagInnerDone);
    EXPECT_EQ(alertsUp, 2u);
    EXPECT_FALSE(*flag);
    h.pump();

    auto inner = h.standIn("AppB").received();
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].message, "OnInner");
    EXPECT_EQ(inner[0].xmlData, "inner-ctx");
    auto outer = h.standIn("AppA").received();
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].message, "OnOuterCancel");
    EXPECT_EQ(outer[0].xmlData, "outer-ctx");
    // One for each of the two alerts, nested or not.
    EXPECT_EQ(h.standIn("K3Container_BL").count("showNextScrim"), 2u);
    const auto sent = h.sent();
    // The answers leave in the order of the presses, inner before outer, though the outer alert
    // was asked for first.
    EXPECT_LT(indexOf(sent, "OnInner"), indexOf(sent, "OnOuterCancel"));
}

// No responder is installed, since a floating alert opens no modal session that would wait for a
// press. The unchanged session counter shows that, and with nobody clicking, neither an answer nor
// showNextScrim may go out.
TEST_F(AlertQueueBoundary, AFloatingAlertReturnsAtOnceWithoutAModalSession) {
    const uint64_t before = k3platform::ModalSessions::sessionsStarted();
    EXPECT_EQ(h.send("ShowAlertWithList", alertXml("float", "Heads up", "OK", "", "OnFloat", "f", "AppA")), "true");
    EXPECT_EQ(k3platform::ModalSessions::sessionsStarted(), before);
    EXPECT_TRUE(h.logged("Inside: ShowAlertWithList"));
    h.pump();
    EXPECT_EQ(h.standIn("AppA").received().size(), 0u);
    EXPECT_EQ(h.standIn("K3Container_BL").count("showNextScrim"), 0u);
}

// No answer goes out, but every press still tells the business-logic applet's
// queue to go on, as the press of any other queued alert does.
TEST_F(AlertQueueBoundary, AnAlertShownWithoutAReplyRouteAnswersNothingButLetsTheQueueGoOn) {
    struct Case {
        const char* what;
        const char* linkText;  // not empty: the error-list window, whose link is clicked too
        const char* button;
    };
    const Case cases[] = {{"native, first button", "", "Retry"},
                          {"native, second button", "", "Later"},
                          {"list window, Done", "XXXX", "Retry"},
                          {"list window, Cancel", "XXXX", "Later"}};
    h.host().localisation().setText("$$$/TSRC/GetHelp", "Get help");  // the link's text
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases leave their messages in the trace; clearing it keeps the counts below to
        // this case alone.
        h.host().clearTrace();
        auto script = std::make_shared<k3platform::ModalScript>();
        if (*c.linkText) {
            script->then([] {
                for (k3platform::Window* w : k3platform::Window::orderedWindows()) {
                    if (w->className() != "K3UnifiedErrorListWindow") continue;
                    k3platform::View* link = w->contentView()->findViewWithIdentifier("customerSupportLink");
                    // On failure this leaves only the step's own function, not the whole test,
                    // which is enough to keep the null link from being used.
                    ASSERT_NE(link, nullptr);
                    k3platform::UserActions::clickView(*link, {8, link->frame().size.height / 2});
                }
            }, "click the link");
        }
        script->pressButtonTitled(c.button);
        k3platform::ScopedModalResponder responder(script);
        std::string xml = alertXml("modal", "Sync stopped", "Retry", "Later", "OnSyncAlert", "ctx-42", "AppA");
        // Cuts from the opening receiver tag up to the closing root tag, which removes the whole
        // reply route because it is the last element alertXml writes.
        xml.erase(xml.find("<ActionReceiverClientInfo>"), xml.find("</AlertWithList>") - xml.find("<ActionReceiverClientInfo>"));
        // With an empty linkText the native alert is expected; the other cases carry a text, which
        // brings up the list window.
        xml.insert(xml.find("</AlertWithList>"), std::string("<linkText>") + c.linkText + "</linkText>");
        EXPECT_EQ(h.send("ShowAlertWithList", xml), "true");
        EXPECT_EQ(script->remaining(), 0u);
        h.pump();
        size_t scrims = 0;
        for (const HostMessage& m : h.sent()) {
            // rfind from position 0 can match only at the start, so this catches OnSyncAlert as
            // well as OnSyncAlertCancel.
            EXPECT_EQ(m.message.rfind("OnSyncAlert", 0), std::string::npos) << m.message << " to \"" << m.targetID << "\"";
            if (m.message == "showNextScrim") {
                EXPECT_EQ(m.targetID, "K3Container_BL");
                ++scrims;
            }
        }
        // Clicking the link counts as a press of its own: link plus button makes 2, a native
        // alert's single button makes 1.
        EXPECT_EQ(scrims, *c.linkText ? 2u : 1u) << "one for each press";
    }
}

} // namespace
