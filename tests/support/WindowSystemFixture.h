// Fixture for tests that drive the window-system stand-in: a clean screen, the
// main run loop bound to the test thread, and modal sessions whose script runs
// out (or misses) failing the test instead of hanging.
#pragma once

#include "platform/ModalSession.h"
#include "platform/RunLoop.h"
#include "platform/Testing.h"

#include <gtest/gtest.h>

namespace k3test {

class WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        k3platform::resetWindowSystem();
        k3platform::RunLoop::main().clear();
        k3platform::RunLoop::main().bindToCurrentThread();
        k3platform::ModalSessions::setFailureHandler(
            [](const std::string& what) { ADD_FAILURE() << "modal session: " << what; });
    }
    void TearDown() override {
        k3platform::resetWindowSystem();
        k3platform::RunLoop::main().clear();
        k3platform::RunLoop::main().unbind();
    }
};

} // namespace k3test
