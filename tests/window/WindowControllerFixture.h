// The module's own code in this test binary with the host stand-in behind it,
// a clean window system on the virtual clock, and the main window created:
// the status item is in the bar and the web UI's document counts as loaded.
#pragma once

#include "core/ApplicationContext.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Image.h"
#include "platform/ModalSession.h"
#include "platform/RunLoop.h"
#include "platform/Screen.h"
#include "platform/Settings.h"
#include "platform/StatusItem.h"
#include "platform/Testing.h"
#include "support/ModuleInProcess.h"
#include "window/K3WindowController.h"
#include "window/UIMacContainerMainWindow.h"
#include "window/UIManager.h"

#include <gtest/gtest.h>

namespace k3test {

struct WindowControllerTest : ModuleInProcess {
    k3platform::ScopedVirtualClock clock;
    UIMacContainerMainWindow* mainWindow = nullptr;
    K3WindowController* controller = nullptr;

    // What a test may change before the window exists.
    virtual void beforeCreate() {}

    void SetUp() override {
        k3platform::resetWindowSystem();
        k3platform::RunLoop::main().clear();
        ModuleInProcess::SetUp();
        k3platform::ModalSessions::setFailureHandler(
            [](const std::string& what) { ADD_FAILURE() << "modal session: " << what; });
        // The built bundle: its Info.plist and its images.
        k3platform::settings().bundlePath = K3_BUNDLE_DIR;
        beforeCreate();
        mainWindow = dynamic_cast<UIMacContainerMainWindow*>(context()->getMainWindow());
        ASSERT_NE(mainWindow, nullptr);
        mainWindow->createMainWindow();
        controller = mainWindow->windowController();
        ASSERT_NE(controller, nullptr);
        UIManager::GetInstance()->m_isDOMReady = true;
    }
    void TearDown() override {
        UIManager::GetInstance()->m_isDOMReady = false;
        ModuleInProcess::TearDown();
        k3platform::RunLoop::main().clear();
        k3platform::resetWindowSystem();
    }

    static ApplicationContext* context() { return ApplicationContext::GetInstance(); }
    k3platform::StatusItem& statusItem() { return *controller->statusItem(); }
    void pump() {
        while (k3platform::RunLoop::main().runPending() > 0) {
        }
    }
    // Moves the virtual clock on and serves what came due.
    void advance(int ms) {
        for (int i = 0; i < ms; i += 10) {
            k3platform::Clock::advance(k3platform::Milliseconds(10));
            pump();
        }
    }
    bool popoverShown() const { return controller->popover() && controller->popover()->isShown(); }
    // The records of that name the module sent, after the asynchronous ones were delivered.
    std::vector<k3host::HostMessage> sentNow(const std::string& name) {
        pump();
        return h->sent(name);
    }
};

} // namespace k3test
