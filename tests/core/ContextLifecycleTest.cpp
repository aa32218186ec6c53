// initialize, messages and finalize, again and again in one process: through
// the loaded bundle, and in this binary with the module's threads running.
// Meant to run under the address sanitizer as well (a separate build).
#include "support/ModuleInProcess.h"

#include "core/MessageObject.h"
#include "core/OdsAckWait.h"
#include "host/HostMessage.h"
#include "platform/Application.h"
#include "platform/Popover.h"
#include "platform/Process.h"
#include "platform/StatusItem.h"
#include "platform/Testing.h"
#include "platform/Window.h"
#include "utils/BrennEvents.h"
#include "utils/NativeThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <vector>

namespace {

const std::string kProxy =
    "<response><preferences><proxytype>2</proxytype><proxyserver>proxy.example</proxyserver>"
    "<proxyport>3128</proxyport><passwordneeded>false</passwordneeded></preferences></response>";

TEST(ContextLifecycle, TheBundleStartsAnswersAndFinalizesAgainAndAgain) {
    k3test::HostHarness h(k3test::quietHost());
    ASSERT_TRUE(h.started()) << h.host().error();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Each round has a fresh context: what the last round kept is gone.
        EXPECT_EQ(h.send("GetNetworkPreferences").find("proxy.example"), std::string::npos);
        EXPECT_EQ(h.send("onNetworkPreferencesResponse", kProxy), "true");
        EXPECT_NE(h.send("GetNetworkPreferences").find("proxy.example"), std::string::npos);
        EXPECT_EQ(h.send("NoSuchMessage"), "MethodNotFoundError");
        h.pump();
        h.host().stop();
        EXPECT_EQ(h.host().outstandingReplies(), 0);
        ASSERT_TRUE(h.start()) << h.host().error();
    }
}

// One life of the module as the host sees it: start-up, the web UI's page, the
// desktop service's start, a view that could not be made and a sign-out.
struct Life {
    std::vector<std::string> replies;  // of each step, in order
    std::vector<std::string> records;  // what the module sent, sorted: the service monitor sends from its thread
};

Life oneLife(k3test::HostHarness& h) {
    // What is meant to be new in every life becomes a placeholder: the life's
    // instance ID, GUIDs (the views) and pointer texts (the new window).
    const std::string instance = h.host().instanceID();
    auto plain = [&](std::string text) {
        for (size_t at = text.find(instance); at != std::string::npos; at = text.find(instance))
            text.replace(at, instance.size(), "<instance>");
        static const std::regex guid("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
        static const std::regex pointer("0x[0-9a-f]+");
        return std::regex_replace(std::regex_replace(text, guid, "<guid>"), pointer, "0x<pointer>");
    };
    Life life;
    auto step = [&](const std::string& what, const std::string& reply) {
        life.replies.push_back(what + " => " + plain(reply));
    };
    h.host().clearTrace();
    step("start-up", h.startUp());
    EXPECT_TRUE(h.pumpUntil([&] { return !h.sent("OnUILaunch").empty(); }));
    step("page", h.send("onDOMReady", "", "K3Container_UICore"));
    h.pump();
    step("window shown", k3platform::Popover::shownPopovers().empty() ? "no" : "yes");
    step("service start", h.send("any.odcs.app.Launched", "", "ODCS"));
    step("no view", h.send("UICreationFailed", "", "K3Container_UICore"));
    step("sign-out", h.send("SigningOut"));
    h.pump();
    for (const auto& m : h.sent()) {
        life.records.push_back(plain(m.targetType + " " + m.targetID + "/" + m.targetVersion + "/" +
                                     m.targetInstanceID + " " + m.message + " " + m.xmlData));
    }
    std::sort(life.records.begin(), life.records.end());
    return life;
}

// The records of `a` that `b` does not have (as many times as they are missing).
std::vector<std::string> missingFrom(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

TEST(ContextLifecycle, ASecondLifeInTheSameProcessSendsWhatTheFirstSent) {
    k3platform::resetWindowSystem();
    // No desktop service runs, whatever else runs on this machine.
    k3platform::setProcessTableFilter([](pid_t) { return false; });
    k3test::HostHarness h(k3test::quietHost());
    ASSERT_TRUE(h.started()) << h.host().error();
    const Life first = oneLife(h);
    const std::string firstInstance = h.host().instanceID();

    h.host().stop();
    // Nothing of the module stays on screen.
    EXPECT_TRUE(k3platform::StatusBar::system().items().empty());
    EXPECT_TRUE(k3platform::Popover::shownPopovers().empty());
    EXPECT_TRUE(k3platform::Window::orderedWindows().empty());
    // The user went elsewhere meanwhile, so the next life's window activates the application as the first did.
    k3platform::Application::shared().deactivate();
    ASSERT_TRUE(h.host().restart()) << h.host().error();
    ASSERT_NE(h.host().instanceID(), firstInstance);
    const Life second = oneLife(h);

    EXPECT_EQ(second.replies, first.replies);
    EXPECT_EQ(missingFrom(first.records, second.records), std::vector<std::string>{}) << "sent in the first life only";
    EXPECT_EQ(missingFrom(second.records, first.records), std::vector<std::string>{}) << "sent in the second life only";
    h.host().stop();
    k3platform::setProcessTableFilter(nullptr);
    k3platform::resetWindowSystem();
}

// The error-list windows on screen.
size_t errorListWindowsShown() {
    size_t n = 0;
    for (k3platform::Window* w : k3platform::Window::orderedWindows())
        if (w->className() == "K3UnifiedErrorListWindow") ++n;
    return n;
}

TEST(ContextLifecycle, AFloatingErrorListEndsWithTheLifeThatShowedIt) {
    k3platform::resetWindowSystem();
    k3test::HostHarness h(k3test::quietHost());
    ASSERT_TRUE(h.started()) << h.host().error();
    const std::string list =
        "<AlertWithList><type>float</type><heading>2 files failed</heading><okText>OK</okText>"
        "<onActionMessage>OnList</onActionMessage><ActionReceiverClientInfo><id>K3Container_BL</id>"
        "<version>1.0</version></ActionReceiverClientInfo><messages><message><heading>a.dat</heading></message>"
        "<message><heading>b.dat</heading></message></messages></AlertWithList>";
    ASSERT_EQ(h.send("ShowAlertWithList", list), "true");
    ASSERT_EQ(errorListWindowsShown(), 1u);
    ASSERT_TRUE(h.host().restart()) << h.host().error();
    EXPECT_EQ(errorListWindowsShown(), 0u);
    ASSERT_EQ(h.send("ShowAlertWithList", list), "true");
    EXPECT_EQ(errorListWindowsShown(), 1u);
    h.host().stop();
    EXPECT_EQ(errorListWindowsShown(), 0u);
    k3platform::resetWindowSystem();
}

// A message delivered to the module code of this binary.
std::string deliver(const std::string& name, const std::string& xml = "") { return k3test::deliverInProcess(name, xml); }

// What the threads record once they have been woken, on the context they ran on.
std::atomic<int> g_monitorRounds{0};
std::atomic<bool> g_monitorDone{false}, g_ackDone{false}, g_progressDone{false};

void monitorProc(void* arg) {
    auto* context = static_cast<ApplicationContext*>(arg);
    while (!context->shuttingDown) {
        BrennUtils::EventUtils::WaitforEvent(context->serviceMonitorEvent, 15000);
        ++g_monitorRounds;
    }
    // Still the live context: finalize has not destroyed it yet.
    context->pingMissCount = 0;
    g_monitorDone = true;
}

void ackProc(void* arg) {
    auto* context = static_cast<ApplicationContext*>(arg);
    BrennUtils::EventUtils::WaitforEvent(context->odsAckEvent->event, 15000);
    context->odsLaunchCountDueToAckMiss += 0;
    g_ackDone = true;
}

void progressProc(void* arg) {
    auto* context = static_cast<ApplicationContext*>(arg);
    while (!context->stopPseudoProgress && BrennUtils::NativeThread::sleepFor(k3platform::Milliseconds(5000))) {
        ++context->pseudoProgressValue;
    }
    context->pseudoProgressValue = 90;
    g_progressDone = true;
}

TEST(ContextLifecycle, FinalizeEndsTheModulesThreadsBeforeTheContextGoes) {
    k3test::HostHarness h(k3test::quietHost());
    ASSERT_TRUE(h.started()) << h.host().error();
    const std::string commandLine = h.host().commandLineXml();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        g_monitorDone = g_ackDone = g_progressDone = false;
        ASSERT_EQ(HostBoundary::initialize(commandLine.c_str(), h.host().callbacks()), 0);
        ApplicationContext* context = ApplicationContext::GetInstance();
        ASSERT_NE(context->serviceMonitorEvent, nullptr);
        context->serviceMonitorThread = std::make_unique<BrennUtils::NativeThread>();
        ASSERT_TRUE(context->serviceMonitorThread->createNativeThread(monitorProc, context, nullptr));
        {
            std::lock_guard lock(context->odsAckLock);
            context->odsAckEvent = std::make_shared<OdsAckWait>();
            context->odsAckThread = std::make_unique<BrennUtils::NativeThread>();
            ASSERT_TRUE(context->odsAckThread->createNativeThread(ackProc, context, nullptr));
        }
        context->pseudoProgressThread = std::make_unique<BrennUtils::NativeThread>();
        ASSERT_TRUE(context->pseudoProgressThread->createNativeThread(progressProc, context, nullptr));

        EXPECT_EQ(deliver("onNetworkPreferencesResponse", kProxy), "true");
        EXPECT_NE(deliver("GetNetworkPreferences").find("proxy.example"), std::string::npos);
        EXPECT_EQ(deliver("NoSuchMessage"), "MethodNotFoundError");

        EXPECT_EQ(HostBoundary::finalize(), 0);
        EXPECT_TRUE(g_monitorDone);
        EXPECT_TRUE(g_ackDone);
        EXPECT_TRUE(g_progressDone);
        EXPECT_FALSE(ApplicationContext::InstanceExists());
        EXPECT_EQ(deliver("GetNetworkPreferences"), "");
    }
}

} // namespace
