// An allocation that fails where nothing of the host is there to answer it: on
// a thread of the module, and inside initialize. The host's process goes on,
// and the module with it.
#include "faults/FailingAllocation.h"
#include "support/HostCallbackSpy.h"
#include "support/HostHarness.h"

#include "platform/Process.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

bool logged(k3test::HostHarness& h, int level, const std::string& text) {
    for (const auto& entry : h.host().log().entries())
        if (entry.level == level && entry.text.find(text) != std::string::npos) return true;
    return false;
}

bool freeWithFree(const void* reply) {
    std::free(const_cast<void*>(reply));
    return true;
}

struct ModuleFault : ::testing::Test {
    void SetUp() override {
        // No desktop service runs, whatever else runs on this machine.
        k3platform::setProcessTableFilter([](pid_t) { return false; });
    }
    void TearDown() override { k3platform::setProcessTableFilter(nullptr); }
};

// The service monitor's first record gets a reply whose copy fails: the
// thread ends with a level-50 line, and only it.
TEST_F(ModuleFault, AnAllocationFailingOnAThreadOfTheModuleEndsThatThreadOnly) {
    std::atomic<bool> armed{false};  // outlives the module's threads, which end with the harness
    k3test::HarnessOptions options;
    options.serviceHub = false;
    options.start = false;
    k3test::HostHarness h(options);
    k3test::HostCallbackSpy spy(h);
    spy.onSend([&](const MessageStruct& message, FreeReplyFn* release) -> const char* {
        if (!message.message || std::strcmp(message.message, "OnUILaunch") != 0 ||
            k3platform::RunLoop::main().isLoopThread())
            return nullptr;
        // Longer than a string keeps in place: copying it allocates, and fails.
        static thread_local std::optional<k3test::FailingAllocation> fail;
        fail.emplace(1);
        armed = true;
        *release = &freeWithFree;
        return ::strdup("a reply that the module copies to the heap");
    });
    ASSERT_TRUE(h.start()) << h.host().error();
    EXPECT_NE(h.startUp(), "false");
    ASSERT_TRUE(h.pumpUntil([&] { return logged(h, 50, "a thread ended by an exception"); }));
    EXPECT_TRUE(armed.load());
    EXPECT_NE(h.send("GetNetworkPreferences"), "");
    h.host().stop();
}

// initialize answers 0 whatever fails inside it, and leaves the module as it
// was before: the next initialize starts a whole life.
TEST_F(ModuleFault, AnAllocationFailingInInitializeLeavesTheModuleAsBefore) {
    k3test::HostHarness h{k3test::HarnessOptions{}};
    ASSERT_TRUE(h.started()) << h.host().error();
    h.host().stop();
    const std::string commandLine = h.host().commandLineXml();
    auto& module = h.host().module();
    const unsigned total = k3test::allocationsOf([&] {
        module.initialize(commandLine.c_str(), h.host().callbacks());
        module.finalize();
    });
    for (unsigned n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        {
            k3test::FailingAllocation fail(n);
            EXPECT_EQ(module.initialize(commandLine.c_str(), h.host().callbacks()), 0);
        }
        EXPECT_EQ(module.finalize(), 0);
    }
    ASSERT_TRUE(h.start()) << h.host().error();
    EXPECT_NE(h.send("GetNetworkPreferences"), "");
}

// finalize answers 0 whatever of the module's own fails inside it, and still
// ends the life: the host's process goes on, and the next initialize starts a
// whole life. This host logs nothing: only the module's code allocates.
TEST_F(ModuleFault, AnAllocationFailingInFinalizeEndsTheLifeAllTheSame) {
    k3test::HarnessOptions options;
    options.start = false;
    k3test::HostHarness h(options);
    h.host().callbacks()->logMessage = nullptr;
    ASSERT_TRUE(h.start()) << h.host().error();
    auto& module = h.host().module();
    const unsigned total = k3test::allocationsOf([&] { module.finalize(); });
    h.host().stop();
    ASSERT_GT(total, 0u);
    for (unsigned n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(h.start()) << h.host().error();
        {
            k3test::FailingAllocation fail(n);
            EXPECT_EQ(module.finalize(), 0);
        }
        h.host().stop();
        ASSERT_TRUE(h.start()) << h.host().error();
        ASSERT_NE(h.send("GetNetworkPreferences"), "");
        h.host().stop();
    }
}

} // namespace
