/*
 * Verifies that window-system objects used away from the main thread are reported, and that
 * permitted uses are not. The fixture swaps in a handler that stores reports, a helper runs work
 * on a second thread, and the tests search the stored texts. The check and the main run loop are
 * shared by the process, so tests that change them must put them back.
 */
#include "platform/MainThreadCheck.h"
#include "platform/Menu.h"
#include "platform/RunLoop.h"
#include "platform/Window.h"
#include "support/MainThreadCheck.h"
#include "support/WindowSystemFixture.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace k3platform;

namespace {

// Collects the check's reports instead of failing the test.
struct MainThreadCheckTest : k3test::WindowSystemTest {
    // Guards the reports, because the handler runs on whichever thread touched the object.
    std::mutex lock;
    std::vector<std::string> reports;

    void SetUp() override {
        k3test::WindowSystemTest::SetUp();
        // Installed after the base set-up, so that this handler is the one in force during the
        // test.
        setMainThreadCheck(true, [this](const std::string& report) {
            std::lock_guard guard(lock);
            reports.push_back(report);
        });
    }
    void TearDown() override {
        // The handler captures this fixture, so it has to be replaced before the fixture goes
        // away.
        k3test::installMainThreadCheck();
        k3test::WindowSystemTest::TearDown();
    }
    std::vector<std::string> onOtherThread(const std::function<void()>& work) {
        // Joining first means every report from the work is in. The list is not cleared, so a
        // second call also returns the earlier reports.
        std::thread(work).join();
        std::lock_guard guard(lock);
        return reports;
    }
};

TEST_F(MainThreadCheckTest, ObjectsTouchedOffTheMainThreadAreReportedByClassAndOperation) {
    Window window(makeRect(0, 0, 100, 100));
    Menu menu("File");
    const auto seen = onOtherThread([&] {
        window.setTitle("moved");
        (void)window.contentView()->frame();
        menu.addItem("Open", nullptr, "");
    });
    // The work makes four calls: setTitle, contentView, frame and addItem.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_NE(seen[0].find("window-system object NSWindow " + window.pointerText() + " touched off the main thread"),
              std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("setTitle"), std::string::npos) << seen[0];
    bool viewFrame = false, menuItem = false;
    for (const std::string& r : seen) {
        viewFrame |= r.find("NSView") != std::string::npos && r.find("frame") != std::string::npos;
        menuItem |= r.find("NSMenu") != std::string::npos;
    }
    EXPECT_TRUE(viewFrame);
    EXPECT_TRUE(menuItem);
}

TEST_F(MainThreadCheckTest, CreationAndDestructionOffTheMainThreadAreReported) {
    // The unnamed pointer dies at the end of its statement, so the window is both created and
    // destroyed on the other thread.
    const auto seen = onOtherThread([] { std::make_unique<Window>(makeRect(0, 0, 10, 10)); });
    bool created = false, destroyed = false;
    for (const std::string& r : seen) {
        created |= r.find("Window::Window") != std::string::npos;
        destroyed |= r.find("Window::~Window") != std::string::npos;
    }
    EXPECT_TRUE(created);
    EXPECT_TRUE(destroyed);
}

TEST_F(MainThreadCheckTest, MainThreadWorkPostedFromAnotherThreadAndUnboundLoopsPass) {
    Window window(makeRect(0, 0, 100, 100));
    std::thread poster([&] { RunLoop::main().postAndWait([&] { window.setTitle("posted"); }); });
    // The poster blocks until the main loop has run its work, so the loop must run before the join
    // or both threads would wait forever.
    RunLoop::main().runUntil([&] { return window.title() == "posted"; }, std::chrono::seconds(5));
    poster.join();
    // Nobody owns the window system while no main thread is bound.
    RunLoop::main().unbind();
    auto seen = onOtherThread([&] { window.setTitle("unbound"); });
    // Bound again before any expectation, since later tests rely on a main thread being bound.
    RunLoop::main().bindToCurrentThread();
    EXPECT_EQ(window.title(), "unbound");
    EXPECT_TRUE(seen.empty()) << seen.front();
    setMainThreadCheck(false);
    seen = onOtherThread([&] { window.setTitle("off"); });
    EXPECT_TRUE(seen.empty());
}

} // namespace
