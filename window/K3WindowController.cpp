/*
 * Shows one content view either in a popover under the status item or in a detached window, and
 * moves it between the two. awakeFromNib builds the status item and registers monitors and
 * observers; clicks, notifications and delegate callbacks then drive the rest, with showWindow
 * choosing the branch by m_currentAppDisplayMode. m_toggleCromeCallTriggered marks a switch in
 * progress and changes what showPopover, popoverDidClose and foregroundCallback do.
 * m_canClosePopover must be raised before a close is requested, as popoverShouldClose otherwise
 * refuses while the application is active. Closing the popover destroys it and returns the content
 * to the window.
 */
#include "window/K3WindowController.h"

#include "core/ApplicationContext.h"
#include "core/ContainerBL.h"
#include "core/ExternalGateway.h"
#include "core/MessageObject.h"
#include "dialogs/K3UnifiedAlertController.h"
#include "dialogs/K3UnifiedErrorListWindowController.h"
#include "kit/KORColoredView.h"
#include "platform/Animation.h"
#include "platform/Application.h"
#include "platform/Image.h"
#include "platform/Nib.h"
#include "platform/OpenPanel.h"
#include "platform/Screen.h"
#include "platform/StatusItem.h"
#include "platform/Timer.h"
#include "window/K3StatusItemBackgroundView.h"
#include "window/KORImageView.h"
#include "window/MainWindowNibs.h"
#include "window/RQProcessInfoAdditions.h"
#include "window/SettingsMenu.h"
#include "window/UIManager.h"

using namespace k3platform;

// Shared by the whole process: awakeFromNib fills it and the destructor empties it. The installed
// monitor looks it up at each event, so a replaced handler takes effect at once.
std::function<std::optional<Event>(const Event&)> monitorHandler;

namespace {

constexpr const char* kIconImagePrefix = "tscicon_menu_bar_mac_";
constexpr const char* kNormalIconImage = "tscicon_menu_bar_mac_normal";
constexpr const char* kOfflineIconImage = "tscicon_menu_bar_mac_offline";

constexpr double kSmallScreenHeight = 800.0;
constexpr double kSmallContentInset = 42.0;
constexpr double kSmallCompleteViewInset = 41.0;
constexpr double kContentHeight = 758.0;
constexpr double kCompleteViewHeight = 759.0;
constexpr double kFullSizeTitleBarAllowance = 22.0;
constexpr float kContentCornerRadius = 5.0f;

// Hardware key codes of the US layout.
constexpr uint16_t kKeyCodeQ = 12;
constexpr uint16_t kKeyCodeR = 15;
constexpr uint16_t kKeyCodeS = 1;
constexpr uint16_t kKeyCodeP = 35;

ApplicationContext* context() { return ApplicationContext::GetInstance(); }

void sendToBL(const std::string& message, const std::string& data) {
    ContainerBL bl = context()->getContainerBL();
    bl.sendMessageToBL(message, data, true);
}

void sendReLaunchDialogToSelf() {
    MessageObject record;
    record.targetID = "K3Container_UINative";
    record.targetVersion = "1.0";
    record.targetInstanceID = "";
    record.message = "ShowReLaunchDialog";
    record.xmlData = "";
    record.mainThread = true;
    context()->getExternalGateway()->sendAsyncMessageToApplet(record);
}

// Returning nullopt swallows the event; returning the event lets it go on to dispatch. A shortcut
// needs Command and Option together, and further modifiers are not looked at, so
// Command-Option-Shift-Q sends ForceQuit too.
std::optional<Event> handleShortcut(const Event& event) {
    if (event.type == EventType::SmartMagnify) return std::nullopt;  // the web view is never zoomed
    if (event.type != EventType::KeyDown) return event;
    if (!(event.modifierFlags & kCommandKeyMask) || !(event.modifierFlags & kOptionKeyMask)) return event;
    switch (event.keyCode) {
    case kKeyCodeQ: sendToBL("ForceQuit", ""); return std::nullopt;
    case kKeyCodeR: sendReLaunchDialogToSelf(); return std::nullopt;
    case kKeyCodeS: sendToBL("ApplyStageRedirection", ""); return std::nullopt;
    case kKeyCodeP: sendToBL("RevertStageRedirection", ""); return std::nullopt;
    default: return event;
    }
}

Rect withHeight(Rect r, double height) {
    r.size.height = height;
    return r;
}

} // namespace

K3WindowController::K3WindowController() {
    m_currentAppDisplayMode = kAppDisplayModePopover;
    // Must come before loadWindow, which looks the nib up by name in the registry.
    registerMainWindowNibs();
}

K3WindowController::~K3WindowController() {
    // The observer callbacks and the popover's mouse monitor hold a bare this, so they have to be
    // unregistered before the object goes.
    for (auto& [centre, token] : m_observations) centre->removeObserver(token);
    if (m_popoverTransiencyMonitor) EventMonitors::removeMonitor(m_popoverTransiencyMonitor);
    if (m_shortcutMonitor) {
        EventMonitors::removeMonitor(m_shortcutMonitor);
        monitorHandler = nullptr;
    }
    if (m_window && m_window->delegate() == this) m_window->setDelegate(nullptr);
    if (m_popover) m_popover->setDelegate(nullptr);
    if (m_windowCtxMenu && m_windowCtxMenu->delegate() == this) m_windowCtxMenu->setDelegate(nullptr);
    // The status item was given this view too, and the view points back here with a raw pointer;
    // null turns a later mouseDown into a no-op.
    if (m_statusItemBGView) m_statusItemBGView->controller = nullptr;
    if (m_statusItem) StatusBar::system().removeStatusItem(*m_statusItem);
}

void K3WindowController::initWithWindowNibName(const std::string& nibName) { m_nibName = nibName; }

void K3WindowController::loadWindow() {
    if (m_window) return;
    std::optional<NibContents> nib = NibRegistry::load(m_nibName, this);
    if (!nib) return;
    m_window = nib->get<Window>("window");
    m_completeContentView = nib->get<KORColoredView>("completeContentView");
    m_completeContentViewController = nib->get<ViewController>("completeContentViewController");
    m_htmlView = nib->get<View>("htmlView");
    m_windowCtxMenu = nib->get<Menu>("windowCtxMenu");
    // Only windowCtxMenu may be missing. Without one of the other four outlets awakeFromNib is not
    // run, because the code behind it uses the window and the content view unchecked.
    if (!m_window || !m_completeContentView || !m_completeContentViewController || !m_htmlView) return;
    awakeFromNib();
}

void K3WindowController::awakeFromNib() {
    m_isDragInProgress = false;
    m_isCleanupPending = false;

    monitorHandler = handleShortcut;
    // Never removed while the controller lives: it guards the whole application.
    m_shortcutMonitor = EventMonitors::addLocalMonitor(kShortcutMonitorMask, [](const Event& e) {
        return monitorHandler ? monitorHandler(e) : std::optional<Event>(e);
    });

    // Loaded but transparent: the window becomes visible when setShowWindowDidComplete(true) or
    // applicationDidBecomeActive sets alpha to 1.
    m_window->setAlphaValue(0);
    if (systemHasFullSizeContentTitleBar()) {
        m_window->setStyleMask(m_window->styleMask() | kWindowStyleFullSizeContentView);
    }
    m_canClosePopover = true;
    m_canMainWindowHide = true;
    m_showWindowDidComplete = false;
    m_completeContentView->isRoundedRectBackground = true;
    m_completeContentView->xRadius = kContentCornerRadius;
    m_completeContentView->yRadius = kContentCornerRadius;
    m_haveUnreadUpdatesAndRequests = false;
    // Has to agree with the offline image set below. _updateStatusBarIconWithType returns early on
    // an unchanged type, so a mismatch would stay on screen until another type arrives.
    m_curNotificationIconType = static_cast<int>(NotificationIconData::NotificationIconType::Offline);
    m_toggleCromeCallTriggered = false;

    m_statusItem = StatusBar::system().statusItemWithLength(kStatusItemLength);
    const Rect itemFrame = makeRect(0, 0, kStatusItemLength, StatusBar::system().thickness());
    m_statusItemImageView = std::make_shared<KORImageView>(itemFrame);
    m_statusItemImageView->setImageFrameStyle(0);
    m_statusItemImageView->setImageAlignment(ImageAlignment::Center);
    m_statusItemImageView->setImageName(kOfflineIconImage);
    m_statusItemImageView->setBaseImageName(kOfflineIconImage);
    m_statusItemBGView = std::make_shared<K3StatusItemBackgroundView>(itemFrame);
    m_statusItemBGView->controller = this;
    m_statusItemBGView->addSubview(m_statusItemImageView);
    m_statusItem->setView(m_statusItemBGView);

    // Also takes the first measurements of the three original frames, which resetWindowElements
    // restores later.
    resetWindowBasedOnResolution();
    m_comingAfterSpaceDidChange = false;

    const void* app = &Application::shared();
    NotificationCenter& workspace = NotificationCenter::workspaceCenter();
    NotificationCenter& centre = NotificationCenter::defaultCenter();
    // Room first: a token that could not be kept would never be removed.
    m_observations.reserve(m_observations.size() + 4);
    m_observations.emplace_back(&workspace, workspace.addObserver(kWorkspaceActiveSpaceDidChange, nullptr,
                                                                  [this](const Notification&) { spaceDidChange(); }));
    m_observations.emplace_back(&centre, centre.addObserver(kAppDidResignActive, app, [this](const Notification&) {
        applicationDidResignActive();
    }));
    // Activation completes after the event that asked for it (the window server
    // confirms it), so the reaction comes on a later pass of the main loop.
    m_observations.emplace_back(&centre, centre.addObserver(kAppDidBecomeActive, app, [this](const Notification&) {
        performOnMainThread(
            [this] {
                // The controller may have been destroyed between the posting of this block and its
                // run; the other deferred blocks that check isLive do so for the same reason.
                if (isLive(this)) applicationDidBecomeActive();
            },
            false);
    }));
    m_observations.emplace_back(&centre, centre.addObserver(kAppDidChangeScreenParameters, app,
                                                            [this](const Notification&) {
                                                                applicationDidChangeScreenParameters();
                                                            }));
    // Backing-property changes of the window reach its delegate, this controller.
}

// --- presenting ----------------------------------------------------------------

void K3WindowController::setShowWindowDidComplete(bool on) {
    m_showWindowDidComplete = on;
    if (on && m_window) m_window->setAlphaValue(1);
}

void K3WindowController::showWindow() {
    if (!UIManager::GetInstance()->m_isDOMReady.load()) return;
    // Lowered before showPopover runs, which would otherwise take its switching branch and hide
    // the application instead of opening the popover.
    m_toggleCromeCallTriggered = false;
    if (m_currentAppDisplayMode == kAppDisplayModeWindow) {
        if (m_window) m_window->makeKeyAndOrderFront();
    } else {
        if (m_window) m_window->orderOut();
        showPopover();
    }
    context()->windowVisible = true;
}

void K3WindowController::hideMainWindow() {
    if (m_currentAppDisplayMode == kAppDisplayModePopover) {
        // Makes popoverShouldClose agree to the close, whether it happens now or after a drag.
        m_canClosePopover = true;
        // During a drag the content view is still inside its mouseDown, so the close is only noted
        // and handleTopNavDrag carries it out afterwards.
        if (m_isDragInProgress) {
            m_isCleanupPending = true;
        } else {
            closePopover();
            m_isCleanupPending = false;
        }
    } else if (m_window) {
        m_window->orderOut();
    }
}

// Makes up a single left mouse-down at the cursor and hands it straight to the content view, which
// can then start a drag. m_isDragInProgress is up just for that call. If hideMainWindow arrives
// meanwhile, the popover is closed here once mouseDown has returned.
void K3WindowController::handleTopNavDrag() {
    Point point;
    if (m_completeContentView && m_completeContentView->window()) {
        point = m_completeContentView->convertPointFromScreen(EventMonitors::mouseLocation());
    }
    Event down = Event::mouse(EventType::LeftMouseDown, point, m_window ? m_window->windowNumber() : 0, 1);
    down.modifierFlags = 0;
    down.pressure = 1.0;
    down.timestamp = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    m_isDragInProgress = true;
    if (m_completeContentView) {
        // Makes the invented event the current one while mouseDown runs, for code that asks for
        // the current event instead of using its argument.
        EventMonitors::ScopedCurrentEvent current(down);
        m_completeContentView->mouseDown(down);
    }
    m_isDragInProgress = false;
    if (m_isCleanupPending) {
        closePopover();
        m_isCleanupPending = false;
    }
}

void K3WindowController::setCanMainWindowHide(bool on) {
    // A shown popover comes forward for either value of the argument. With false,
    // popoverShouldClose then refuses every request, even with m_canClosePopover raised.
    if (popoverShown()) {
        Application::shared().activate(true);
        if (Window* w = m_completeContentView ? m_completeContentView->window() : nullptr) w->makeKeyAndOrderFront();
    }
    m_canMainWindowHide = on;
}

// --- status item ---------------------------------------------------------------

void K3WindowController::statusItemAction(Object* sender) {
    (void)sender;
    Application& app = Application::shared();
    // Clears away what was left on another space, so that the click opens the content here. Once
    // the close has reset m_popover, or the window is ordered out, the two hiding branches further
    // down no longer match and control reaches showWindow.
    if (m_statusItemHiddenWindow && !m_statusItemHiddenWindow->isOnActiveSpace()) {
        if (m_currentAppDisplayMode == kAppDisplayModePopover && m_popover) {
            m_canClosePopover = true;
            closePopover();
        }
    } else if (m_currentAppDisplayMode == kAppDisplayModeWindow && m_window && !m_window->isOnActiveSpace() &&
               app.isActive()) {
        m_window->orderOut();
    }

    setShowWindowDidComplete(true);
    // Read before activate, which would make the answer useless. In window mode it separates a
    // click from within the active application, which hides the window, from a click while it was
    // in the background, which brings the window forward.
    const bool wasActive = app.isActive();
    app.activate(true);
    m_statusItemBGView->setIsHighlighted(!m_statusItemBGView->isHighlighted());
    // Reported before the badge reset is requested, so the analytics name the icon that was
    // clicked.
    context()->sendTSIconClickAnalytics(analyticsNameOfIconType(m_curNotificationIconType));
    _removeBadgeFromNotificationIcon();

    // An existing popover makes the click a toggle: it closes and nothing is shown again.
    if (m_currentAppDisplayMode == kAppDisplayModePopover && m_popover) {
        m_canClosePopover = true;
        closePopover();
        return;
    }
    if (m_currentAppDisplayMode == kAppDisplayModeWindow && wasActive && m_window && m_window->isVisible()) {
        m_window->orderOut();
        return;
    }
    // The sign-in window stands in for the main window, so a click then only activates the
    // application.
    if (context()->type3WindowShown) return;
    showWindow();
}

void K3WindowController::showTrayNotificationIcon(bool show) {
    // The item object is kept after removal, so a repeated call finds it outside the status bar
    // and does not remove it twice.
    if (!show && m_statusItem && m_statusItem->isInStatusBar()) StatusBar::system().removeStatusItem(*m_statusItem);
}

View* K3WindowController::htmlView() const { return m_htmlView.get(); }

void K3WindowController::changeNotificationIcon(const NotificationIconData* icon) {
    if (!icon) return;
    // Only the icon type changes; the unread flag is handed back as it was.
    _updateStatusBarIconWithType(static_cast<int>(icon->iconType), m_haveUnreadUpdatesAndRequests);
}

void K3WindowController::_updateStatusBarIconWithType(int type, bool haveUnreadUpdatesAndRequests) {
    if (type == m_curNotificationIconType) return;
    std::string name = kIconImagePrefix + NotificationIconData::getStringOfIconType(
                                              static_cast<NotificationIconData::NotificationIconType>(type));
    // A type without an image of its own is drawn with the normal icon. The requested type is
    // still recorded below, so analytics and the badge check go by the type and not by the
    // picture.
    if (!Image::named(name)) name = kNormalIconImage;
    m_statusItemImageView->setBaseImageName(name);
    m_statusItemImageView->setImageName(name);
    m_statusItemImageView->setNeedsDisplay(true);
    m_curNotificationIconType = type;
    m_haveUnreadUpdatesAndRequests = haveUnreadUpdatesAndRequests;
}

void K3WindowController::showStatusItemCount(bool show, int count) {
    (void)count;  // the status item shows no count
    _updateStatusBarIconWithType(m_curNotificationIconType, show);
}

std::string K3WindowController::_currentNotificationIconString() const {
    return NotificationIconData::getStringOfIconType(
        static_cast<NotificationIconData::NotificationIconType>(m_curNotificationIconType));
}

void K3WindowController::_removeBadgeFromNotificationIcon() {
    // Only a badge needs a reset. The icon is not touched here: the request goes out as a message,
    // and the type stays Badge until changeNotificationIcon brings another.
    if (m_curNotificationIconType != static_cast<int>(NotificationIconData::NotificationIconType::Badge)) return;
    sendToBL("ResetPanelsNotificationIconState", "2");
}

std::string K3WindowController::analyticsNameOfIconType(int type) {
    // The cases are the numeric values of NotificationIconType as stored in
    // m_curNotificationIconType, so renumbering that enum would change the reported names.
    switch (type) {
    case 0: return "SYNCING";
    case 1: return "SYNC_ERROR";
    case 2: return "BADGE";
    case 3: return "SYNC_PAUSED";
    case 4: return "OFFLINE";
    default: return "NORMAL";
    }
}

void K3WindowController::menuNeedsUpdate(k3platform::Menu& menu) {
    // The items get a callback that captures this controller, which routes a chosen item through
    // menuItemClickHandler.
    refreshSettingsMenu(menu, [this](k3platform::MenuItem& item) { menuItemClickHandler(item); });
}

void K3WindowController::menuItemClickHandler(k3platform::MenuItem& sender) { settingsMenuItemClicked(sender); }

void K3WindowController::closeUniversalCtxMenu() {
    if (m_windowCtxMenu) m_windowCtxMenu->cancelTrackingWithoutAnimation();
}

void K3WindowController::quit() { Application::shared().terminate(); }

// --- popover ---------------------------------------------------------------------

Point K3WindowController::pointToShowOnTheToolbar() const {
    // Yields the middle of the status view's edge at its origin y. A view's frame is in its
    // superview's coordinates, so the superview converts it; without one, the view converts its
    // own bounds. For example, a screen rectangle at (1000, 878) and 32 wide gives (1016, 878). A
    // view that is in no window gives its frame unconverted.
    Rect frame = m_statusItemBGView ? m_statusItemBGView->frame() : Rect{};
    if (m_statusItemBGView && m_statusItemBGView->window()) {
        frame = m_statusItemBGView->superview() ? m_statusItemBGView->superview()->convertRectToScreen(frame)
                                                : m_statusItemBGView->convertRectToScreen(m_statusItemBGView->bounds());
    }
    return {frame.origin.x + frame.size.width * 0.5, frame.origin.y};
}

void K3WindowController::showPopover() {
    // While the sign-in window is up, neither the anchor nor the popover is created and the
    // highlight stays as it is.
    if (context()->type3WindowShown) return;
    Application& app = Application::shared();
    m_statusItemBGView->setIsHighlighted(true);
    // A popover needs a view to hang from, so a borderless, transparent window of 1 by 1 is placed
    // at the status item. It is made once, then only moved, until destroyPopoverAndItsElements
    // drops it.
    const Rect anchor{pointToShowOnTheToolbar(), {1, 1}};
    if (m_statusItemHiddenWindow) {
        m_statusItemHiddenWindow->setFrame(anchor, true);
    } else {
        m_statusItemHiddenWindow = std::make_shared<Window>(Rect{}, kWindowStyleBorderless, "NSWindow");
        m_statusItemHiddenWindow->setFrame(anchor, true);
        m_statusItemHiddenWindow->makeKeyAndOrderFront();
        m_statusItemHiddenWindow->setAlphaValue(0.0);
        m_statusItemHiddenWindow->setOpaque(false);
    }
    if (m_toggleCromeCallTriggered) {
        // Towards the menu bar: the window goes and the process becomes an agent; the
        // next status-item click opens the popover.
        if (m_window) m_window->orderOut();
        UIManager::GetInstance()->resizeView();
        KORAppModeChange::makeAgentMode(app);
        app.hide();
        return;
    }
    // Undoes the hide that a switch to the menu bar or a closed window left behind; a hidden
    // application could not show the popover.
    app.unhide();
    app.activate(true);
    // Has to follow the placing of the anchor window, because in popover mode the size is taken
    // from the anchor's screen.
    resetWindowBasedOnResolution();
    createPopover();
    // Opening is left to a later pass of the main loop. By then a space or screen change may have
    // destroyed the popover or the anchor, which is why _showPopover checks both again.
    performOnMainThread(
        [this] {
            if (isLive(this)) _showPopover();
        },
        false);
}

void K3WindowController::createPopover() {
    // Kept while it exists; popoverDidClose and destroyPopoverAndItsElements reset it, so the next
    // showing starts from a new one.
    if (m_popover) return;
    m_popover = std::make_shared<Popover>();
    m_popover->setContentViewController(m_completeContentViewController);
    m_popover->setAnimates(false);
    m_popover->setAppearanceName("");
    m_popover->setBehavior(PopoverBehavior::Transient);
    m_popover->setDelegate(this);
    if (!m_popoverTransiencyMonitor) {
        // A global monitor reports mouse-downs that go to other applications, which this one would
        // not receive as events of its own. Such a click counts as a click outside and closes the
        // popover.
        m_popoverTransiencyMonitor = EventMonitors::addGlobalMonitor(kTransiencyMonitorMask, [this](const Event&) {
            m_canClosePopover = true;
            closePopover();
        });
    }
}

void K3WindowController::_showPopover() {
    // Keeps the popover from being closed while it opens, as long as the application is active.
    m_canClosePopover = false;
    if (m_popover && m_statusItemHiddenWindow) {
        const std::shared_ptr<View>& content = m_statusItemHiddenWindow->contentView();
        // The stand-in's windows have no frame view above the content view: anchor to the content itself.
        View* anchorView = content->superview() ? content->superview() : content.get();
        // A delegate callback during the showing may reset m_popover; this copy keeps the object
        // alive until the call returns.
        std::shared_ptr<Popover> keep = m_popover;
        keep->showRelativeTo(anchorView->bounds(), anchorView, kMinYEdge);
    }
    m_toggleCromeCallTriggered = false;
}

void K3WindowController::destroyPopoverAndItsElements() {
    // Emptied first, so that a nested call during the close finds no popover and does not close it
    // again.
    std::shared_ptr<Popover> popover = std::move(m_popover);
    if (popover) {
        // A popover dropped without its close reactions would otherwise leave
        // "visible" and the highlight behind while nothing is shown.
        if (popover->isShown()) {
            context()->windowVisible = false;
            m_statusItemBGView->setIsHighlighted(false);
        }
        // Cleared before close, so popoverDidClose does not run for a popover dropped here and
        // cannot start a mode switch.
        popover->setDelegate(nullptr);
        popover->close();
        // The content lives on in the window when the popover goes.
        if (m_window && m_completeContentView && m_completeContentView->window() != m_window.get()) {
            m_window->contentView()->addSubview(m_completeContentView);
        }
    }
    if (m_popoverTransiencyMonitor) {
        EventMonitors::removeMonitor(m_popoverTransiencyMonitor);
        m_popoverTransiencyMonitor.reset();
    }
    if (m_statusItemHiddenWindow) {
        m_statusItemHiddenWindow->orderOut();
        m_statusItemHiddenWindow.reset();
    }
}

// Only a request: performClose asks popoverShouldClose, so callers raise m_canClosePopover
// beforehand. Without a popover nothing happens.
void K3WindowController::closePopover() {
    std::shared_ptr<Popover> keep = m_popover;  // the close may destroy it
    if (keep) keep->performClose();
}

bool K3WindowController::popoverShown() const { return m_popover && m_popover->isShown(); }

bool K3WindowController::popoverShouldClose(Popover&) {
    // This veto comes first and outranks the other two tests. After it, a raised m_canClosePopover
    // allows the close; failing that, the popover may close only when the application is no longer
    // active.
    if (!m_canMainWindowHide) return false;
    if (m_canClosePopover) return true;
    return !Application::shared().isActive();
}

void K3WindowController::popoverDidShow(Popover&) {
    m_canClosePopover = false;
    context()->windowVisible = true;
}

void K3WindowController::popoverDidClose(Popover&, const std::string& reason) {
    Application& app = Application::shared();
    context()->windowVisible = false;
    // The popover was torn off into the window: attachMode and the display mode are set to the
    // window first, so that showWindow takes the window branch and not the popover branch again.
    if (reason == kPopoverCloseReasonDetachToWindow) {
        context()->attachMode = 0;
        UIManager::GetInstance()->PinToMenu(false);
        m_currentAppDisplayMode = kAppDisplayModeWindow;
        showWindow();
        KORAppModeChange::makeForegroundMode(app, this);
    } else if (reason == kPopoverCloseReasonStandard && m_toggleCromeCallTriggered) {
        // A switch begun by switchWindowState. The flag is still raised, so foregroundCallback
        // takes its animated path. The call waits for completion, so it is finished before the
        // popover is taken apart below.
        performOnMainThread([this, &app] { KORAppModeChange::makeForegroundMode(app, this); }, true);
    }
    // Moves the content view back into the window before the popover that displayed it is
    // destroyed.
    resetWindowElements();
    m_statusItemBGView->setIsHighlighted(false);
    destroyPopoverAndItsElements();
}

// --- switching ---------------------------------------------------------------------

void K3WindowController::switchWindowState() {
    Application& app = Application::shared();
    // 0 asks for the window and 1 for the popover. A request for the mode already in force matches
    // neither branch and changes nothing.
    const int requested = context()->attachMode.load();
    if (requested == 0 && m_currentAppDisplayMode == kAppDisplayModePopover) {
        m_toggleCromeCallTriggered = true;
        m_canClosePopover = true;
        closePopover();
        // No target is passed, so this call asks for no callback. The foregroundCallback that
        // shows the window comes by way of popoverDidClose; the flag stays up until that animation
        // ends or showWindow lowers it.
        KORAppModeChange::makeForegroundMode(app, nullptr);
        m_currentAppDisplayMode = kAppDisplayModeWindow;
    } else if (requested == 1 && m_currentAppDisplayMode == kAppDisplayModeWindow) {
        m_toggleCromeCallTriggered = true;
        // Remembered so that a later switch back can animate the window to the place and size it
        // has now.
        m_originalWindowFrame = m_window ? m_window->frame() : Rect{};
        showPopover();
        m_currentAppDisplayMode = kAppDisplayModePopover;
        m_toggleCromeCallTriggered = false;
    }
}

void K3WindowController::foregroundCallback() {
    // Outside a switch, as after a tear-off, the window is simply shown. During a switch it grows
    // out of the status item.
    if (!m_toggleCromeCallTriggered) {
        showWindow();
        return;
    }
    if (!m_window) return;
    Application::shared().activate(true);
    // The frame around an empty content rectangle is the smallest start: just the window's own
    // border and title bar, moved to the status item.
    Rect start = m_window->frameRectForContentRect(Rect{});
    start.origin = pointToShowOnTheToolbar();
    m_window->setFrame(start, true);
    m_window->orderFront();
    // Copied, so the animation keeps its goal even if the stored frame is measured again while it
    // runs.
    const Rect target = m_originalWindowFrame;
    AnimationContext::runAnimationGroup([this, target] { m_window->setFrame(target, true, true); },
                                        [this] {
                                            // The animation may outlast the controller. Only its
                                            // end finishes the switch: the flag drops, the content
                                            // gets its stored size and the window takes the
                                            // keyboard.
                                            if (!isLive(this)) return;
                                            m_toggleCromeCallTriggered = false;
                                            m_currentAppDisplayMode = kAppDisplayModeWindow;
                                            resetWindowElements();
                                            m_window->makeKeyAndOrderFront();
                                            UIManager::GetInstance()->resizeView();
                                        });
}

void K3WindowController::resetWindowElements() {
    if (!m_window) return;
    // Only the size is restored; the origin stays where the window is now, so a window the user
    // has moved does not jump.
    m_window->setFrame(Rect{m_window->frame().origin, m_originalWindowFrame.size}, false);
    m_window->contentView()->setFrame(m_originalWinContentViewFrame);
    m_completeContentView->setFrame(m_originalCompleteContentViewFrame);
    // This is what takes the content out of the popover: a view has one superview, so adding it
    // here removes it from the old one.
    m_window->contentView()->addSubview(m_completeContentView);
    m_window->display();
    // Keyboard focus goes to the web view only when the window is the requested place for the
    // content.
    if (context()->attachMode.load() == 0) m_window->makeFirstResponder(m_htmlView.get());
}

// --- activation, space, screen -------------------------------------------------------

void K3WindowController::applicationDidResignActive() {
    // The popover goes away when the application loses activation. A window stays open and only
    // gives up its first responder.
    if (m_currentAppDisplayMode == kAppDisplayModePopover) {
        if (popoverShown()) {
            m_canClosePopover = true;
            closePopover();
        }
    } else if (m_window) {
        m_window->makeFirstResponder(nullptr);
    }
}

bool K3WindowController::hasOtherVisibleWindow() const {
    // The controller's own window, the invisible anchor and the status item's window would
    // otherwise count as visible windows; what remains is something like a dialog.
    const Window* statusWindow = m_statusItem ? &m_statusItem->window() : nullptr;
    for (Window* w : Window::orderedWindows()) {
        if (!w->isVisible()) continue;
        if (w == m_window.get() || w == m_statusItemHiddenWindow.get() || w == statusWindow) continue;
        return true;
    }
    return false;
}

void K3WindowController::applicationDidBecomeActive() {
    if (context()->shuttingDown) return;
    // A space change marks just the next activation. In popover mode with no other window open,
    // that activation shows nothing, so changing spaces alone does not pop the content up.
    if (m_comingAfterSpaceDidChange) {
        m_comingAfterSpaceDidChange = false;
        if (m_currentAppDisplayMode == kAppDisplayModePopover && !hasOtherVisibleWindow()) return;
    }
    Application::shared().activate(true);
    showWindow();
    if (m_window) m_window->setAlphaValue(1);
    if (m_toggleCromeCallTriggered || !m_showWindowDidComplete) return;
    if (context()->updateAvailable && !K3UnifiedAlertController::showingModelAlert()) {
        K3UnifiedErrorListWindowController* list =
            K3UnifiedErrorListWindowController::defaultUnifiedErrorListWindowController();
        // The error list is closed first, so that it and the update dialog are not open together.
        if (list && list->window()) list->window()->performClose();
        context()->showUpdateDialog();
    } else if (!context()->type3WindowShown) {
        showWindow();
    }
}

// An anchor left on another space would open the popover there. Dropping it makes the next
// showPopover build a new one on the space then active.
void K3WindowController::spaceDidChange() {
    if (m_currentAppDisplayMode == kAppDisplayModePopover && m_statusItemHiddenWindow &&
        !m_statusItemHiddenWindow->isOnActiveSpace()) {
        destroyPopoverAndItsElements();
    }
    m_comingAfterSpaceDidChange = true;
}

void K3WindowController::applicationDidChangeScreenParameters() {
    // The window is measured again for the new screen on a later pass. A popover is dropped
    // instead, as its anchor point may have moved; the next showPopover works out both point and
    // size afresh.
    if (m_currentAppDisplayMode == kAppDisplayModeWindow) {
        performOnMainThread(
            [this] {
                if (isLive(this)) resetWindowBasedOnResolution();
            },
            false);
    } else {
        destroyPopoverAndItsElements();
    }
}

void K3WindowController::windowDidChangeBackingProperties(Window&) {
    // In popover mode nothing is needed here, since showPopover measures before each opening.
    if (m_currentAppDisplayMode != kAppDisplayModeWindow) return;
    performOnMainThread(
        [this] {
            if (isLive(this)) resetWindowBasedOnResolution();
        },
        false);
}

// m_window is kept and the display mode stays as it was, so showWindow can bring the same window
// back.
void K3WindowController::windowWillClose(Window&) {
    context()->windowVisible = false;
    Application::shared().hide();
}

// --- sizing ------------------------------------------------------------------------

bool K3WindowController::systemHasFullSizeContentTitleBar() { return RQProcessInfoAdditions::systemIsAtLeast(10, 10); }

void K3WindowController::resetWindowBasedOnResolution() {
    if (!m_window || !m_completeContentView) return;
    context()->windowSizeMode = 0;

    std::optional<Screen> screen;
    // Only a fallback: window mode always replaces it with the window's own screen, and popover
    // mode does so once there is an anchor window.
    if (Window* w = m_completeContentView->window()) screen = w->screen();
    if (m_currentAppDisplayMode == kAppDisplayModePopover) {
        if (m_statusItemHiddenWindow) screen = m_statusItemHiddenWindow->screen();
    } else {
        screen = m_window->screen();
    }
    const Rect visible = screen ? screen->visibleFrame : Rect{};

    // The limits meet at 800: it counts as small, yet gives 800 - 42 = 758 and 800 - 41 = 759, the
    // same as a larger screen. A visible height of 700 gives 658 and 659.
    const bool small = visible.size.height <= kSmallScreenHeight;
    if (small) context()->windowSizeMode = 1;
    double contentHeight = small ? visible.size.height - kSmallContentInset : kContentHeight;
    const double completeHeight = small ? visible.size.height - kSmallCompleteViewInset : kCompleteViewHeight;
    // With full-size content the title bar lies over the content area, so its height is added: 758
    // becomes 780, and 658 becomes 680.
    if (systemHasFullSizeContentTitleBar()) contentHeight += kFullSizeTitleBarAllowance;

    // Only the height is replaced; origin and width come from the current frame, by way of the
    // content rectangle.
    const Rect content = m_window->contentRectForFrameRect(m_window->frame());
    const Rect frame = m_window->frameRectForContentRect(withHeight(content, contentHeight));
    m_window->setFrame(frame, false);

    const unsigned mask = m_completeContentView->autoresizingMask();
    // The wider mask holds for this one frame change and the nib's own mask is put back right
    // after.
    m_completeContentView->setAutoresizingMask(mask | kViewWidthSizable | kViewHeightSizable);
    m_completeContentView->setFrame(withHeight(m_completeContentView->frame(), completeHeight));
    m_completeContentView->setAutoresizingMask(mask);

    // Read back after the changes, since these are the sizes resetWindowElements restores. The
    // content view's origin is stored as (0, 0), because its position inside a popover means
    // nothing in the window.
    m_originalWindowFrame = m_window->frame();
    m_originalWinContentViewFrame = m_window->contentView()->frame();
    m_originalCompleteContentViewFrame = Rect{{0, 0}, m_completeContentView->frame().size};

    m_window->display();
    UIManager::GetInstance()->resizeView();
}

// --- folder picker ---------------------------------------------------------------------

std::string K3WindowController::showFileOpenDialog() {
    auto panel = std::make_shared<OpenPanel>();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setCanCreateDirectories(true);
    panel->setAllowsMultipleSelection(false);
    std::string path;
    // In popover mode there is no shown window to attach a sheet to, so the panel runs on its own.
    // Cancelling leaves the path empty on both routes.
    if (m_currentAppDisplayMode != kAppDisplayModeWindow || !m_window) {
        if (panel->runModal() == kModalResponseOK) path = panel->directoryURL();
        return path;
    }
    Window& window = *m_window;
    OpenPanel* raw = panel.get();
    // The handler writes to locals of this function by reference. That holds because the modal run
    // below keeps the function from returning until the panel is done.
    panel->beginSheetModalForWindow(window, [&path, &window, raw](int code) {
        // Ends the sheet only if it is still this panel, so a sheet already ended or replaced is
        // left alone.
        if (window.attachedSheet() == raw) window.endSheet(*raw, code);
        if (code == kModalResponseOK) path = raw->directoryURL();
    });
    // Starting a sheet does not wait for an answer; this call does, so that the chosen path can be
    // returned directly.
    Application::shared().runModalForWindow(*panel);
    return path;
}
