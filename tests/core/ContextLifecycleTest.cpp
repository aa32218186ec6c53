// initialize, messages and finalize, again and again in one process: through
// the loaded bundle, and in this binary with the module's threads running.
// Meant to run under the address sanitizer as well (a separate build).
#include "support/ModuleInProcess.h"

#include "core/MessageObject.h"
#include "core/OdsAckWait.h"
#include "host/HostMessage.h"
#include "utils/BrennEvents.h"
#include "utils/NativeThread.h"

#include <gtest/gtest.h>

#include <atomic>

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
