// The desktop service's start broadcast arrives on a host thread of its own
// while the page's readiness arrives on the main thread, in no fixed order.
#include "WorkflowFixture.h"

#include "workflows/ServiceStart.h"
#include "window/UIManager.h"

#include <atomic>
#include <thread>

using k3test::WorkflowTest;

namespace {

struct ServiceStartTest : WorkflowTest {
    UIManager* ui = UIManager::GetInstance();
    void TearDown() override {
        startedUpPending = false;
        WorkflowTest::TearDown();
    }
};

// Either the start finds the page ready and is handled at once, or it is
// deferred and "onDOCReady" replays it; never neither. Both sides are let go
// at the same moment, round after round, so that they meet between the
// start's look at the page and its deferral.
TEST_F(ServiceStartTest, AStartRacingThePagesReadinessIsHandledOnce) {
    constexpr int kRounds = 500;
    for (int round = 0; round < kRounds; ++round) {
        ui->m_isDOCReady = false;
        startedUpPending = false;
        h->host().clearTrace();
        std::atomic<int> ready{0};
        std::thread service([&] {
            ++ready;
            while (ready < 2) {
            }
            h->send("any.odcs.app.Launched", "", "ODCS");
        });
        ++ready;
        while (ready < 2) {
        }
        h->send("onDOCReady", "", "K3Container_UICore");
        service.join();
        ASSERT_EQ(h->sent("tsrc.core.AppletRegistration").size(), 1u)
            << "round " << round << ": the start was " << (startedUpPending ? "left pending" : "handled twice");
        EXPECT_FALSE(startedUpPending);
    }
}

} // namespace
