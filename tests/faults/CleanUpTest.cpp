// Clean-up paths: an allocation that fails part-way through leaves nothing
// behind that points at freed memory. Each case fails the n-th allocation of
// the work, for every n the work makes.
#include "dialogs/K3UnifiedErrorListWindowController.h"
#include "faults/FailingAllocation.h"
#include "platform/AtomicFile.h"
#include "platform/Controls.h"
#include "platform/MainThreadCheck.h"
#include "platform/NotificationCenter.h"
#include "platform/Process.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/Testing.h"
#include "platform/View.h"
#include "platform/Window.h"
#include "styles/K3ContainerStyleMgr.h"
#include "styles/StyleManagerHolder.h"
#include "support/HostHarness.h"
#include "support/ModuleInProcess.h"
#include "utils/TestProcesses.h"
#include "window/K3WindowController.h"
#include "window/UIMacContainerMainWindow.h"
#include "window/UniversalSettingsMenuHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using k3platform::NotificationCenter;

// A view that its superview does not hold has no superview: the superview
// would not clear a pointer to itself when it goes.
TEST(CleanUp, AViewThatWasNotAddedHasNoSuperview) {
    k3platform::resetWindowSystem();
    const auto addOne = [](k3platform::View& parent) { parent.addSubview(std::make_shared<k3platform::View>()); };
    const unsigned total = k3test::allocationsOf([&] {
        k3platform::View parent;
        addOne(parent);
    });
    ASSERT_GT(total, 0u);
    for (unsigned n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        auto parent = std::make_unique<k3platform::View>();
        auto child = std::make_shared<k3platform::View>();
        k3test::failingAllocation(n, [&] { parent->addSubview(child); });
        const auto& held = parent->subviews();
        const bool holds = std::find(held.begin(), held.end(), child) != held.end();
        EXPECT_EQ(child->superview() != nullptr, holds);
        parent.reset();
        EXPECT_EQ(child->superview(), nullptr);
    }
}

// Destructors of window-system objects touch them too: with the main-thread
// check on, a touch on the main thread must not allocate, or an allocation
// that fails there would end the process.
TEST(CleanUp, WindowSystemObjectsGoWithoutAllocatingOnTheMainThread) {
    k3platform::resetWindowSystem();
    k3platform::RunLoop::main().bindToCurrentThread();
    ASSERT_TRUE(k3platform::mainThreadCheckEnabled());
    // A class name too long for a string's own buffer, as the module's windows have.
    auto window = std::make_unique<k3platform::Window>(k3platform::makeRect(0, 0, 100, 100), 0,
                                                       "K3UnifiedErrorListWindow");
    window->contentView()->addSubview(std::make_shared<k3platform::View>());
    EXPECT_EQ(k3test::allocationsOf([&] { window.reset(); }), 0u);
    k3platform::RunLoop::main().unbind();
}

// The application's style sheet is kept once loaded, or nothing of an attempt
// that failed stays registered.
TEST(CleanUp, TheStyleSheetIsKeptWholeOrNotAtAll) {
    k3platform::settings().bundlePath = K3_BUNDLE_DIR;  // its sheet
    K3ContainerStyleMgr* styles = K3ContainerStyleMgr::GetInstance();
    if (sStyleManagerHolder.size() != 0) GTEST_SKIP() << "an earlier test of this process loaded the sheet";
    for (unsigned n = 1;; ++n) {
        SCOPED_TRACE(n);
        IStylesManager* loaded = nullptr;
        const bool failed = k3test::failingAllocation(n, [&] { loaded = styles->getStyleManager(); });
        if (loaded) {  // a failure it got over, or none
            EXPECT_EQ(sStyleManagerHolder.size(), 1u);
            EXPECT_TRUE(sStyleManagerHolder.contains(loaded));
            break;
        }
        ASSERT_TRUE(failed);
        EXPECT_EQ(sStyleManagerHolder.size(), 0u);
    }
}

// A directory read part-way when an allocation fails is closed all the same:
// each scan ran with one of its allocations failing, at most 64 of them
// spread over its count (the machine's whole process table makes thousands).
TEST(CleanUp, AFolderReadThatFailsPartWayLeavesNoDescriptorOpen) {
    const testsupport::TempFolder temp;
    const std::string& folder = temp.path();
    for (int i = 0; i < 3; ++i) std::ofstream(folder + "/entry-" + std::to_string(i)) << i;
    const pid_t self = ::getpid();
    k3platform::setProcessTableFilter([self](pid_t pid) { return pid == self; });  // it allocates for this one
    const std::pair<const char*, std::function<void()>> scans[] = {
        {"the process table", [] {
             std::vector<k3platform::ProcessEntry> table;
             k3platform::listProcesses(table);
         }},
        {"the processes holding a file", [] { k3platform::processesWithFileOpen("/proc/self/exe"); }},
        {"a replacement's stale temporaries", [&folder] {
             std::ofstream(folder + "/entry-0.replacing-Ab12Cd") << "left by a write cut short";
             k3platform::replaceFileWithContent(folder + "/entry-0", "x");
         }},
    };
    for (const auto& [what, scan] : scans) {
        SCOPED_TRACE(what);
        const std::vector<int> before = testsupport::openDescriptors(self);
        const unsigned total = k3test::allocationsOf(scan);
        ASSERT_GT(total, 0u);
        constexpr unsigned kMost = 64;
        for (unsigned i = 0; i < std::min(total, kMost); ++i) {
            const unsigned n = 1 + i * total / std::min(total, kMost);
            SCOPED_TRACE(n);
            k3test::failingAllocation(n, scan);
            if (testsupport::openDescriptors(self) != before) {
                ADD_FAILURE() << "a descriptor is left open";
                break;
            }
        }
    }
    k3platform::setProcessTableFilter(nullptr);
}

struct CleanUpWithModule : k3test::ModuleInProcess {};

// A window controller whose window fails to load, then goes, leaves no
// observer that would call it.
TEST_F(CleanUpWithModule, AWindowControllerWhoseLoadFailedObservesNothingOnceGone) {
    k3platform::resetWindowSystem();
    k3platform::settings().bundlePath = K3_BUNDLE_DIR;  // its window's nib and images
    NotificationCenter& centre = NotificationCenter::defaultCenter();
    NotificationCenter& workspace = NotificationCenter::workspaceCenter();
    const auto observers = [&] {
        return centre.observerCount(k3platform::kAppDidResignActive) +
               centre.observerCount(k3platform::kAppDidBecomeActive) +
               centre.observerCount(k3platform::kAppDidChangeScreenParameters) +
               workspace.observerCount(k3platform::kWorkspaceActiveSpaceDidChange);
    };
    const size_t before = observers();
    const auto load = [](K3WindowController& controller) {
        controller.initWithWindowNibName("k3MainWindow");
        controller.loadWindow();
    };
    unsigned total = 0;
    {
        K3WindowController controller;
        total = k3test::allocationsOf([&] { load(controller); });
        ASSERT_GT(observers(), before);
    }
    ASSERT_GT(total, 0u);
    for (unsigned n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        {
            K3WindowController controller;
            k3test::failingAllocation(n, [&] { load(controller); });
        }
        ASSERT_EQ(observers(), before);
    }
}

// The main window's controller is kept whole or not at all: one whose load an
// exception cut short had no status-item view, and the next showing of the
// window dereferenced it. Each failed attempt leaves none, so the next makes it.
TEST_F(CleanUpWithModule, TheMainWindowIsKeptWholeOrNotAtAll) {
    k3platform::resetWindowSystem();
    k3platform::settings().bundlePath = K3_BUNDLE_DIR;  // its window's nib and images
    ApplicationContext* context = ApplicationContext::GetInstance();
    auto* window = dynamic_cast<UIMacContainerMainWindow*>(context->getMainWindow());
    ASSERT_NE(window, nullptr);
    const auto create = [context] {
        std::string pointer;
        context->createAndInitializeWindow(pointer);
    };
    for (unsigned n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 100000u) << "creating the window never ended without a failure";
        const bool failed = k3test::failingAllocation(n, create);
        if (K3WindowController* controller = window->windowController()) {
            ASSERT_NE(controller->statusItemBGView(), nullptr);
            ASSERT_NE(controller->window(), nullptr);
        }
        if (!failed) break;
    }
    ASSERT_NE(window->windowController(), nullptr);
}

// Every entry of the settings menu's model, at any depth.
template <class Entries>
void collectEntries(const Entries& entries, std::set<const SettingMenuItem*>& out) {
    for (const auto& entry : entries) {
        out.insert(&*entry);
        collectEntries(entry->children, out);
    }
}

// However building the settings menu's model ends, the clickable entries are
// entries the model holds: none is left to a build that did not finish.
TEST_F(CleanUpWithModule, TheSettingsMenuListsOnlyEntriesItHolds) {
    const auto ask = [] { k3test::deliverInProcess("IsMenuItemWithContextEnabled", "<context>HELP</context>"); };
    const auto model = [] { return ApplicationContext::GetInstance()->getUniversalSettingsMenuHandlerWithoutMenuRefresh(); };
    ask();
    ASSERT_TRUE(model());
    ASSERT_FALSE(model()->getMenuMap().empty());
    const unsigned total = k3test::allocationsOf(ask);
    for (unsigned n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        k3test::failingAllocation(n, ask);
        std::set<const SettingMenuItem*> held;
        collectEntries(model()->getMenuItems(), held);
        for (const auto& [identifier, entry] : model()->getMenuMap()) EXPECT_EQ(held.count(entry), 1u) << identifier;
    }
}

// The error-list window that a failed attempt did not show comes whole at the
// next. Each attempt is the first: the window is made once a life and kept.
TEST_F(CleanUpWithModule, TheErrorListWindowComesAfterAnAttemptThatFailed) {
    k3platform::resetWindowSystem();
    k3platform::settings().bundlePath = K3_BUNDLE_DIR;  // its nib's images
    const auto show = [](const std::string& heading) {
        return k3test::deliverInProcess(
            "ShowAlertWithList", "<AlertWithList><type>float</type><heading>" + heading +
                                     "</heading><subHeading>Open each file to retry.</subHeading><okText>Retry</okText>"
                                     "<cancelText>Dismiss</cancelText><messages><message><heading>a.dat</heading>"
                                     "<subHeading>Locked</subHeading></message></messages></AlertWithList>");
    };
    const auto shownHeading = [] {
        for (k3platform::Window* w : k3platform::Window::orderedWindows()) {
            if (w->className() != "K3UnifiedErrorListWindow") continue;
            auto* heading = dynamic_cast<k3platform::TextField*>(w->contentView()->findViewWithIdentifier("headingField"));
            return heading ? heading->stringValue() : std::string("(no heading)");
        }
        return std::string("(no window)");
    };
    auto& shared = ApplicationContext::GetInstance()->sharedErrorListWindowController;
    const unsigned total = k3test::allocationsOf([&] { show("Counting"); });
    ASSERT_EQ(shownHeading(), "Counting");
    for (unsigned n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        shared.reset();
        k3test::failingAllocation(n, [&] { show("Failing"); });
        ASSERT_EQ(show("Again"), "true");
        ASSERT_EQ(shownHeading(), "Again");
    }
}

// A wait for the desktop service's acknowledgement whose thread could not be
// made leaves nothing of its start behind (LeakSanitizer would say).
TEST_F(CleanUpWithModule, AnAcknowledgementWaitThatCouldNotStartLeavesNothing) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    const auto wait = [context] { context->startOdsAckWait(); };
    const unsigned total = k3test::allocationsOf(wait);
    ASSERT_GT(total, 0u);
    for (unsigned n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        k3test::failingAllocation(n, wait);
    }
}

// A reply the host handed over goes back to the host however the module's
// handling of it ends.
TEST(CleanUpAtTheBoundary, EveryReplyFromTheHostIsReleased) {
    k3test::HostHarness h{k3test::quietHost()};
    ASSERT_TRUE(h.started()) << h.host().error();
    // Longer than a string keeps in place: copying it allocates.
    h.host().localisation().setText("$$$/TSRC/Quit", "Das Programm jetzt beenden");
    const auto ask = [&h] { h.send("GetLocalizedString", "<localize><key>$$$/TSRC/Quit</key></localize>"); };
    const unsigned total = k3test::allocationsOf(ask);
    ASSERT_EQ(h.host().outstandingReplies(), 0);
    for (unsigned n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        k3test::failingAllocation(n, ask);
        ASSERT_EQ(h.host().outstandingReplies(), 0);
    }
}

// A self-update's pseudo progress that could not start leaves nothing of its
// start behind (LeakSanitizer would say); each attempt meets none running.
TEST(CleanUpAtTheBoundary, APseudoProgressThatCouldNotStartLeavesNothing) {
    k3test::HostHarness h{k3test::quietHost()};
    ASSERT_TRUE(h.started()) << h.host().error();
    const auto progress = [](const std::string& value, bool start) {
        return std::string("<data>") + (start ? "<IPCPackageInstallationStart>true</IPCPackageInstallationStart>" : "") +
               "<ProgressInfo><status>installing</status><progressVal>" + value + "</progressVal></ProgressInfo></data>";
    };
    const auto start = [&] { h.send("SelfUpdateMessage", progress("10", true)); };
    // A value past the pseudo one ends its thread.
    const auto end = [&] { EXPECT_EQ(h.send("SelfUpdateMessage", progress("100", false)), "true"); };
    const unsigned total = k3test::allocationsOf(start);
    end();
    for (unsigned n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        k3test::failingAllocation(n, start);
        end();
    }
}

// However an allocation fails on its way, a record is answered: never with
// null, and every reply released.
TEST(CleanUpAtTheBoundary, ARecordIsAnsweredWhicheverAllocationFails) {
    if (!k3test::FailingMalloc::supported()) GTEST_SKIP() << "a sanitizer's allocator owns malloc";
    k3test::HostHarness h{k3test::quietHost()};
    ASSERT_TRUE(h.started()) << h.host().error();
    // Large enough that only the reply's own blocks are of its size.
    constexpr size_t kLarge = 256 * 1024;
    const std::string text(kLarge, 'q');
    h.host().localisation().setText("$$$/TSRC/SomeLongText", text);
    std::string reply;
    const auto ask = [&] {
        reply = h.send("GetLocalizedString", "<localize><key>$$$/TSRC/SomeLongText</key></localize>");
    };
    const unsigned total = k3test::mallocsOf(kLarge, ask);
    ASSERT_TRUE(reply == text);
    ASSERT_GT(total, 0u);
    for (unsigned n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        reply = "(not answered)";
        {
            k3test::FailingMalloc fail(kLarge, n);
            try {
                ask();
            } catch (const std::bad_alloc&) {  // the host's own part of the delivery failed
            }
        }
        EXPECT_NE(reply, "(null)");
        EXPECT_EQ(h.host().outstandingReplies(), 0);
    }
}

} // namespace
