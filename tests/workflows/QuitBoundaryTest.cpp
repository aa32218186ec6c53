// A quit of the built module after a visible start: the status item leaves the
// menu bar, the window controller asks the application to terminate, and the
// host takes that as its cue to finalise.
#include "support/HostHarness.h"

#include "platform/Application.h"
#include "platform/StatusItem.h"
#include "platform/Testing.h"

#include <gtest/gtest.h>

namespace {

TEST(QuitBoundary, AConfirmedQuitRemovesTheStatusItemAndAsksTheApplicationToTerminate) {
    k3platform::resetWindowSystem();
    {
        k3test::HarnessOptions o;
        o.serviceHub = false;
        k3test::HostHarness h(o);
        ASSERT_TRUE(h.started()) << h.host().error();
        ASSERT_NE(h.startUp(), "false");
        h.pump();
        ASSERT_EQ(k3platform::StatusBar::system().items().size(), 1u);
        EXPECT_EQ(k3platform::Application::shared().terminateRequests(), 0);

        EXPECT_EQ(h.send("EnableQuit"), "true");
        EXPECT_EQ(h.send("Quit", "<data><noQuitDialog>true</noQuitDialog></data>"), "true");
        EXPECT_TRUE(k3platform::StatusBar::system().items().empty());
        EXPECT_EQ(k3platform::Application::shared().terminateRequests(), 1);
        EXPECT_TRUE(h.host().terminateRequested());
        EXPECT_EQ(h.sent("ShuttingDown").size(), 1u);

        // The application's own termination: the teardown again, no second request.
        EXPECT_EQ(h.send("OnUIQuitConfirmation", "<data><quit>applicationShouldTerminate</quit></data>"), "true");
        EXPECT_EQ(k3platform::Application::shared().terminateRequests(), 1);
        h.host().stop();
        EXPECT_FALSE(h.host().isStarted());
    }
    k3platform::resetWindowSystem();
}

} // namespace
