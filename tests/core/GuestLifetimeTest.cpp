// The built module as a guest in the host's process: finalize from any thread,
// from inside the module's own requests and while a thread of the module is
// stuck in a call of the host, and nothing of the module calling the host once
// finalize has returned. Meant to run under the address sanitizer as well.
#include "support/HostCallbackSpy.h"
#include "support/HostHarness.h"
#include "support/ThreadCount.h"

#include "host/HtmlViewFramework.h"
#include "platform/Clock.h"
#include "platform/Object.h"
#include "platform/Process.h"
#include "platform/RunLoop.h"
#include "platform/StatusItem.h"
#include "platform/Testing.h"
#include "platform/UserActions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using k3test::threadCount;

bool named(const MessageStruct& message, const char* name) {
    return message.message && std::strcmp(message.message, name) == 0;
}

bool onMainThread() { return k3platform::RunLoop::main().isLoopThread(); }

// Moves virtual time on whenever every thread of the module waits, until it goes.
class ClockDriver {
public:
    ClockDriver()
        : m_thread([this] {
              while (!m_stop.load()) {
                  if (k3platform::Clock::participantsIdle()) k3platform::Clock::advance(100ms);
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~ClockDriver() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct GuestLifetime : ::testing::Test {
    void SetUp() override {
        k3platform::resetWindowSystem();
        // No desktop service runs, whatever else runs on this machine.
        k3platform::setProcessTableFilter([](pid_t) { return false; });
        objectsBefore = k3platform::liveObjectCount();
        k3test::HarnessOptions options;
        options.serviceHub = false;
        options.start = false;
        h = std::make_unique<k3test::HostHarness>(options);
        spy = std::make_unique<k3test::HostCallbackSpy>(*h);
    }
    void TearDown() override {
        h.reset();
        spy.reset();
        k3platform::setProcessTableFilter(nullptr);
        k3platform::resetWindowSystem();
    }

    void start() { ASSERT_TRUE(h->start()) << h->host().error(); }
    // Start-up with the window shown: a status item, windows, the module's threads.
    void startUp() {
        ASSERT_NE(h->startUp(), "false");
        h->pump();
        ASSERT_EQ(k3platform::StatusBar::system().items().size(), 1u);
    }
    // Nothing of the life is left on screen or in the window system.
    bool lifeEnded() const {
        return k3platform::StatusBar::system().items().empty() && k3platform::liveObjectCount() == objectsBefore;
    }
    bool logged(int level, const std::string& text) const {
        for (const auto& entry : h->host().log().entries())
            if (entry.level == level && entry.text.find(text) != std::string::npos) return true;
        return false;
    }
    int finalize() { return h->host().module().finalize(); }

    size_t objectsBefore = 0;
    // What the tests' send hooks note; the module's threads may still run them
    // until the harness has gone.
    std::atomic<bool> finalized{false};
    std::atomic<bool> armed{true};
    std::atomic<bool> stuck{false};
    std::atomic<pthread_t> stuckThread{};
    std::atomic<pid_t> stuckThreadId{0};
    std::unique_ptr<k3test::HostHarness> h;
    std::unique_ptr<k3test::HostCallbackSpy> spy;
};

// The host answers the service monitor's first record only after 9 s, past the
// 5 s that finalize waits for each thread: the thread keeps its context, ends
// without a word to the host once its call returns, and never works in the
// life that came meanwhile.
TEST_F(GuestLifetime, AThreadStuckInAHostCallKeepsItsLifeAndEndsSilentlyInTheNext) {
    k3platform::ScopedVirtualClock clock;
    spy->onSend([&](const MessageStruct& message, FreeReplyFn*) -> const char* {
        if (named(message, "OnUILaunch") && !onMainThread()) {
            stuckThread = pthread_self();
            stuckThreadId = k3test::threadId();
            stuck = true;
            k3platform::Clock::sleepFor(9s);
        }
        return nullptr;
    });
    start();
    startUp();
    ASSERT_TRUE(h->pumpUntil([&] { return stuck.load(); }));

    auto driver = std::make_unique<ClockDriver>();
    const auto finalizedAt = k3platform::Clock::now();
    EXPECT_EQ(finalize(), 0);
    spy->mark();
    driver.reset();
    EXPECT_LT(k3platform::Clock::now() - finalizedAt, 9s) << "finalize waited for the host's reply";
    EXPECT_TRUE(logged(40, "the context is left alive"));

    // A new life while the old thread is still in the host's call.
    h->host().stop();
    ASSERT_TRUE(h->host().restart()) << h->host().error();
    EXPECT_NE(h->send("GetNetworkPreferences"), "");
    // The host's reply comes; the old thread ends.
    driver = std::make_unique<ClockDriver>();
    ASSERT_TRUE(h->pumpUntil([&] { return k3test::threadGone(stuckThreadId.load()); }, 20s));
    driver.reset();
    EXPECT_EQ(spy->callsAfterMarkOn(stuckThread.load()), std::vector<std::string>{});
    EXPECT_NE(h->send("GetNetworkPreferences"), "");

    // The earlier life goes with the next finalize.
    h->host().stop();
    EXPECT_TRUE(lifeEnded());
}

// What makes the host call finalize from inside one of the module's own
// requests, on which thread, and what starts that request.
struct InsideCase {
    const char* name;
    const char* record;     // the module's record during which the host finalizes
    bool offMainThread;     // that record comes on a thread other than the main one
    bool afterStartUp;      // only once the start-up is over (its own records don't count)
    std::function<void(k3test::HostHarness&)> trigger;
};

void quit(k3test::HostHarness& h) {
    EXPECT_EQ(h.send("EnableQuit"), "true");
    EXPECT_EQ(h.send("Quit", "<data><noQuitDialog>true</noQuitDialog></data>"), "true");
}

// A web page of the sign-in view talks to the module, on the main thread or
// on a thread of the web-view framework's own.
void pageTalks(k3test::HostHarness& h, bool onItsOwnThread) {
    ASSERT_EQ(h.send("CreateIdxView", "<IdxViewXml><IdxUrl>https://id.example/in</IdxUrl></IdxViewXml>"), "true");
    std::string guid;
    for (const auto& view : h.host().htmlViews().views())
        if (!view.callbackFnPtr.empty()) guid = view.guid;
    ASSERT_NE(guid, "");
    EXPECT_EQ(h.host().htmlViews().sendBrowserMessage(guid, "OnRenderProcessTerminated", "", onItsOwnThread), 0);
}

const InsideCase kInsideCases[] = {
    {"ShuttingDownOnTheMainThread", "ShuttingDown", false, false, quit},
    // The quit's handler runs on the main loop for the host thread's call.
    {"ShuttingDownForAHostThread", "ShuttingDown", false, false,
     [](k3test::HostHarness& h) {
         std::atomic<bool> done{false};
         std::thread caller([&] {
             quit(h);
             done = true;
         });
         EXPECT_TRUE(h.pumpUntil([&] { return done.load(); }));
         caller.join();
     }},
    {"TheServiceMonitorsFirstRecord", "OnUILaunch", true, false, [](k3test::HostHarness&) {}},
    // The main loop runs the module's code for what a person does, not for a call.
    {"APersonClicksTheStatusItem", "SendAnalyticsForRook", false, true,
     [](k3test::HostHarness&) {
         const auto items = k3platform::StatusBar::system().items();
         ASSERT_EQ(items.size(), 1u);
         EXPECT_TRUE(k3platform::UserActions::clickStatusItem(*items.front()));
     }},
    {"APageOnTheMainThread", "OnRenderProcessTerminated", false, true, [](k3test::HostHarness& h) { pageTalks(h, false); }},
    {"APageOnTheFrameworksThread", "OnRenderProcessTerminated", true, true, [](k3test::HostHarness& h) { pageTalks(h, true); }},
};

struct FinalizeInside : GuestLifetime, ::testing::WithParamInterface<InsideCase> {};

TEST_P(FinalizeInside, TakesEffectWhenTheOutermostCallReturns) {
    const InsideCase& c = GetParam();
    armed = !c.afterStartUp;
    spy->onSend([this, record = c.record, offMain = c.offMainThread](const MessageStruct& message,
                                                                          FreeReplyFn*) -> const char* {
        if (armed && named(message, record) && onMainThread() != offMain && !finalized.exchange(true)) {
            EXPECT_EQ(finalize(), 0);
            spy->mark();
        }
        return nullptr;
    });
    start();
    const int threadsBefore = threadCount();
    // The service monitor's record may come while the start-up is still
    // handled: the life may end as that call returns.
    h->startUp();
    if (c.afterStartUp) {
        h->pump();
        armed = true;
    }
    c.trigger(*h);
    ASSERT_TRUE(h->pumpUntil([&] { return finalized.load() && lifeEnded() && threadCount() == threadsBefore; }));
    EXPECT_EQ(spy->callsAfterMark(), std::vector<std::string>{});
    EXPECT_EQ(h->send("GetNetworkPreferences"), "");

    // The host's own finalize finds nothing more to do; the next life is whole.
    ASSERT_TRUE(h->host().restart()) << h->host().error();
    startUp();
    EXPECT_NE(h->send("GetNetworkPreferences"), "");
}

INSTANTIATE_TEST_SUITE_P(Records, FinalizeInside, ::testing::ValuesIn(kInsideCases),
                         [](const auto& info) { return std::string(info.param.name); });

// finalize on a host thread: the windows, the status item, menus and views go
// on the main thread (the main-thread check fails the test on any other
// touch), which the host keeps serving meanwhile.
TEST_F(GuestLifetime, FinalizeOnAnotherThreadTakesTheWindowsDownOnTheMainThread) {
    start();
    startUp();
    ASSERT_EQ(h->send("ShowContainerWindow"), "true");
    std::thread finalizer([&] {
        EXPECT_EQ(finalize(), 0);
        finalized = true;
    });
    EXPECT_TRUE(h->pumpUntil([&] { return finalized.load(); }));
    finalizer.join();
    EXPECT_TRUE(lifeEnded());
}

// Once finalize has returned the host hears nothing more of the module: not
// for a message delivered afterwards, not from the threads of the life.
TEST_F(GuestLifetime, NoHostCallAfterFinalize) {
    start();
    const int threadsBefore = threadCount();
    startUp();
    EXPECT_EQ(finalize(), 0);
    spy->mark();
    EXPECT_TRUE(h->pumpUntil([&] { return threadCount() == threadsBefore; }));
    EXPECT_EQ(h->send("GetNetworkPreferences"), "");
    EXPECT_EQ(h->send("NoSuchMessage"), "");
    EXPECT_EQ(finalize(), 0);
    EXPECT_EQ(spy->callsAfterMark(), std::vector<std::string>{});
}

} // namespace
