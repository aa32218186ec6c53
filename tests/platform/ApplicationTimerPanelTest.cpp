/*
 * Checks the platform layer's application state, timers, open panel and nib registry.
 * Notifications and the activity log show what the application did, and a virtual clock decides
 * when timers fire. Modal panels are answered by a script that a scoped responder installs, so
 * runModal returns without a user. The application, the notification centre and the nib registry
 * are shared, so what a test registers with them it also removes.
 */
#include "platform/Application.h"
#include "platform/ModalScript.h"
#include "platform/Nib.h"
#include "platform/NotificationCenter.h"
#include "platform/OpenPanel.h"
#include "platform/Timer.h"
#include "platform/UserActions.h"
#include "support/WindowSystemFixture.h"

using namespace k3platform;
using namespace std::chrono_literals;

namespace {
struct ApplicationTest : k3test::WindowSystemTest {};
} // namespace

// The log records every call, the notifications only real changes: the second activate adds a log
// entry but posts nothing. Hiding an active application also resigns it, which is where "resign"
// comes from.
TEST_F(ApplicationTest, ActivationAndHidingPostNotificationsOnChangeOnly) {
    Application& app = Application::shared();
    std::vector<std::string> notes;
    auto& center = NotificationCenter::defaultCenter();
    const auto a = center.addObserver(kAppDidBecomeActive, nullptr, [&](const Notification&) { notes.push_back("active"); });
    const auto r = center.addObserver(kAppDidResignActive, nullptr, [&](const Notification&) { notes.push_back("resign"); });
    app.activate(true);
    app.activate(true);
    app.hide();
    EXPECT_TRUE(app.isHidden());
    EXPECT_FALSE(app.isActive());
    app.unhide();
    EXPECT_FALSE(app.isActive()) << "unhiding does not activate";
    EXPECT_EQ(notes, (std::vector<std::string>{"active", "resign"}));
    EXPECT_EQ(app.activityLog(), (std::vector<std::string>{"activate ignoringOtherApps", "activate ignoringOtherApps",
                                                           "hide", "unhide"}));
    // The observers capture the local notes vector by reference. Left in the shared centre, they
    // would write to a destroyed vector at the next activation.
    center.removeObserver(a);
    center.removeObserver(r);
}

TEST_F(ApplicationTest, ProcessTypeTransformsDecideTheDockIcon) {
    Application& app = Application::shared();
    EXPECT_TRUE(app.transformProcessType(kProcessTransformToBackground));
    EXPECT_TRUE(app.transformProcessType(kProcessTransformToUIElement));
    EXPECT_EQ(app.activationPolicy(), ActivationPolicy::Accessory);
    EXPECT_FALSE(app.hasDockIcon());
    // 3 is not a known transform. The call reports failure and leaves the process type as it was,
    // so the application keeps running without a Dock icon.
    EXPECT_FALSE(app.transformProcessType(3));
    EXPECT_EQ(app.processType(), kProcessTransformToUIElement);
    EXPECT_TRUE(app.transformProcessType(kProcessTransformToForeground));
    EXPECT_TRUE(app.hasDockIcon());
    app.dockTile().setBadgeLabel("3");
    app.dockTile().display();
    EXPECT_EQ(app.dockTile().badgeLabel(), "3");
    EXPECT_EQ(app.dockTile().displayCount(), 1);
}

TEST_F(ApplicationTest, TimersAndDelayedWorkFollowTheVirtualClock) {
    // The virtual clock has to be in place before anything is scheduled, so that due times are
    // counted from it.
    ScopedVirtualClock virtualTime;
    std::vector<std::string> fired;
    performAfterDelay(100ms, [&] { fired.push_back("step2"); });
    auto repeating = Timer::scheduled(1s, true, [&](Timer& t) {
        fired.push_back("tick");
        // The count already includes the firing in progress, so the timer stops itself during its
        // second tick.
        if (t.fireCount() == 2) t.invalidate();
    });
    RunLoop::main().runPending();
    EXPECT_TRUE(fired.empty());
    Clock::advance(100ms);
    RunLoop::main().runPending();
    EXPECT_EQ(fired, (std::vector<std::string>{"step2"}));
    // The clock stands at 0.1 s here, so the passes reach 1.1, 2.1 and 3.1 s. The first two each
    // bring a tick; the third finds the timer invalidated and adds nothing.
    for (int i = 0; i < 3; ++i) {
        Clock::advance(1s);
        RunLoop::main().runPending();
    }
    EXPECT_EQ(fired, (std::vector<std::string>{"step2", "tick", "tick"}));
    EXPECT_FALSE(repeating->isValid());
}

// Each responder lives only as long as its block. By the last runModal none is installed, and the
// panel answers cancel instead of waiting.
TEST_F(ApplicationTest, OpenPanelAnswersWithThePickedFolderOrCancel) {
    OpenPanel panel;
    panel.setCanChooseDirectories(true);
    panel.setCanChooseFiles(false);
    {
        auto script = std::make_shared<ModalScript>();
        script->pickFolder("/tmp/chosen");
        ScopedModalResponder responder(script);
        EXPECT_EQ(panel.runModal(), kModalResponseOK);
        EXPECT_EQ(panel.directoryURL(), "/tmp/chosen");
    }
    {
        auto script = std::make_shared<ModalScript>();
        script->cancelPanel();
        ScopedModalResponder responder(script);
        EXPECT_EQ(panel.runModal(), kModalResponseCancel);
    }
    EXPECT_EQ(panel.runModal(), kModalResponseCancel) << "no responder: the default answer";
}

TEST_F(ApplicationTest, OpenPanelAsASheetCompletesAndEndsTheModalSessionForIt) {
    Window parent(makeRect(100, 100, 600, 500));
    parent.makeKeyAndOrderFront();
    OpenPanel panel;
    std::string stored;
    // -1 marks a completion that has not run, which keeps it apart from an answer of OK or cancel.
    int completion = -1;
    panel.beginSheetModalForWindow(parent, [&](int code) {
        completion = code;
        // The handler reads the folder from the panel itself, captured by reference, so the panel
        // must still exist when the sheet ends.
        if (code == kModalResponseOK) stored = panel.directoryURL();
    });
    // Starting the sheet only attaches it to its parent and returns. The answer comes later, from
    // the modal session.
    EXPECT_EQ(parent.attachedSheet(), &panel);
    auto script = std::make_shared<ModalScript>();
    script->pickFolder("/data/assets");
    ScopedModalResponder responder(script);
    // The script can be installed after the sheet has begun, since it is consulted only while this
    // loop runs. Ending the session also runs the completion and detaches the sheet before the
    // call returns, so the checks below need no further turn of the run loop.
    EXPECT_EQ(Application::shared().runModalForWindow(panel), kModalResponseOK);
    EXPECT_EQ(completion, kModalResponseOK);
    EXPECT_EQ(stored, "/data/assets");
    EXPECT_EQ(parent.attachedSheet(), nullptr);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(ApplicationTest, NibNameBuildsItsObjectTreeForTheOwner) {
    // The builder runs at load time and receives the owner given to load, which is why the
    // window's title can tell whether an owner was passed.
    NibRegistry::registerNib("TestNib", [](Object* owner) {
        NibContents nib;
        auto window = std::make_shared<Window>(makeRect(0, 0, 100, 100));
        window->setTitle(owner ? "owned" : "orphan");
        nib.outlets["window"] = window;
        return nib;
    });
    Window owner;
    auto nib = NibRegistry::load("TestNib", &owner);
    ASSERT_TRUE(nib.has_value());
    ASSERT_NE(nib->get<Window>("window"), nullptr);
    EXPECT_EQ(nib->get<Window>("window")->title(), "owned");
    // The outlet exists but holds a Window; asking for it as a View gives null rather than a
    // wrongly typed pointer. A name that was never registered fails earlier, with no contents at
    // all.
    EXPECT_EQ(nib->get<View>("window"), nullptr) << "an outlet of another kind";
    EXPECT_FALSE(NibRegistry::load("NoSuchNib", nullptr).has_value());
    // The registry outlives the test, so the name is taken out again.
    NibRegistry::unregisterNib("TestNib");
}
