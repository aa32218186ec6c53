// The controller of the container's face in the menu bar: the status item with
// its state icon, the transient popover that hangs under it, the detached
// window loaded from the nib "k3MainWindow", the switch between the two, the
// window's size from the screen, the reactions to activation, space and
// screen changes, the keyboard shortcuts and the folder picker.
//
// While the content shows in the popover the process runs as an agent; while
// it shows in the detached window, as a foreground application. Everything
// here runs on the main thread.
#pragma once

#include "dialogs/NotificationIconData.h"
#include "kit/KORAppModeChange.h"
#include "platform/Event.h"
#include "platform/Menu.h"
#include "platform/NotificationCenter.h"
#include "platform/Object.h"
#include "platform/Popover.h"
#include "platform/Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class K3StatusItemBackgroundView;
class KORColoredView;
class KORImageView;
namespace k3platform {
class StatusItem;
}

// What presents the container's content.
enum AppDisplayMode { kAppDisplayModePopover = 0, kAppDisplayModeWindow = 1 };

// The shortcut block of the local key monitor: it sees every key-down and
// smart-magnify event of the application before it is dispatched.
extern std::function<std::optional<k3platform::Event>(const k3platform::Event&)> monitorHandler;

class K3WindowController : public k3platform::Object,
                           public KORForegroundTarget,
                           public k3platform::PopoverDelegate,
                           public k3platform::WindowDelegate,
                           public k3platform::MenuDelegate {
public:
    static constexpr double kStatusItemLength = 32.0;
    // Local monitor: key-down and smart-magnify; global monitor: left and right mouse-down.
    static constexpr k3platform::EventMask kShortcutMonitorMask = 0x100000400ull;
    static constexpr k3platform::EventMask kTransiencyMonitorMask = 10;

    K3WindowController();
    ~K3WindowController() override;
    std::string className() const override { return "K3WindowController"; }

    // Creation: remembers the nib; loadWindow builds it and runs awakeFromNib.
    void initWithWindowNibName(const std::string& nibName);
    void loadWindow();
    k3platform::Window* window() const { return m_window.get(); }

    // Presents the content (nothing before the web UI's document has loaded).
    void showWindow();
    bool showWindowDidComplete() const { return m_showWindowDidComplete; }
    // YES also makes the window opaque (alpha 1).
    void setShowWindowDidComplete(bool on);
    void hideMainWindow();
    // Follows the context's requested attach mode.
    void switchWindowState();
    // Drags the popover off by the web UI's top bar.
    void handleTopNavDrag();
    bool canMainWindowHide() const { return m_canMainWindowHide; }
    // Also brings a shown popover to the front.
    void setCanMainWindowHide(bool on);
    // The chosen folder's path; empty when cancelled.
    std::string showFileOpenDialog();
    // NO removes the status item; YES does nothing.
    void showTrayNotificationIcon(bool show);
    k3platform::View* htmlView() const;
    void changeNotificationIcon(const NotificationIconData* icon);
    int currentNotificationIcon() const { return m_curNotificationIconType; }
    void showStatusItemCount(bool show, int count);
    void closeUniversalCtxMenu();
    void quit();

    // The status item's click.
    void statusItemAction(k3platform::Object* sender);
    void foregroundCallback() override;

    // The settings menu: rebuilt from the model each time it opens; a chosen
    // item goes to the applet that contributed it.
    void menuNeedsUpdate(k3platform::Menu& menu) override;
    void menuItemClickHandler(k3platform::MenuItem& sender);

    // Popover delegate.
    bool popoverShouldClose(k3platform::Popover&) override;
    void popoverDidShow(k3platform::Popover&) override;
    void popoverDidClose(k3platform::Popover&, const std::string& reason) override;
    bool popoverShouldDetach(k3platform::Popover&) override { return true; }
    k3platform::Window* detachableWindowForPopover(k3platform::Popover&) override { return m_window.get(); }

    // Notifications.
    void spaceDidChange();
    void applicationDidResignActive();
    void applicationDidBecomeActive();
    void applicationDidChangeScreenParameters();
    void windowDidChangeBackingProperties(k3platform::Window&) override;
    void windowWillClose(k3platform::Window&) override;

    // Internal steps, public for the tests that watch them.
    void showPopover();
    void _showPopover();
    void createPopover();
    k3platform::Point pointToShowOnTheToolbar() const;
    void destroyPopoverAndItsElements();
    void resetWindowElements();
    void resetWindowBasedOnResolution();
    void _updateStatusBarIconWithType(int type, bool haveUnreadUpdatesAndRequests);
    std::string _currentNotificationIconString() const;
    void _removeBadgeFromNotificationIcon();

    // State, for the tests and the screen dump.
    int currentAppDisplayMode() const { return m_currentAppDisplayMode; }
    bool isSwitching() const { return m_toggleCromeCallTriggered; }
    k3platform::Popover* popover() const { return m_popover.get(); }
    k3platform::Window* anchorWindow() const { return m_statusItemHiddenWindow.get(); }
    k3platform::StatusItem* statusItem() const { return m_statusItem.get(); }
    KORImageView* statusItemImageView() const { return m_statusItemImageView.get(); }
    K3StatusItemBackgroundView* statusItemBGView() const { return m_statusItemBGView.get(); }
    KORColoredView* completeContentView() const { return m_completeContentView.get(); }
    const std::shared_ptr<k3platform::Menu>& windowCtxMenu() const { return m_windowCtxMenu; }
    k3platform::Rect originalWindowFrame() const { return m_originalWindowFrame; }
    bool hasTransiencyMonitor() const { return static_cast<bool>(m_popoverTransiencyMonitor); }

    // The analytics name of an icon type ("SYNCING", ..., "NORMAL" for any other value).
    static std::string analyticsNameOfIconType(int type);
    // Whether the system is 10.10 or later, where the window has full-size content.
    static bool systemHasFullSizeContentTitleBar();

private:
    void awakeFromNib();
    // Another visible window than the controller's, the anchor and the status item's.
    bool hasOtherVisibleWindow() const;
    void closePopover();
    bool popoverShown() const;

    std::string m_nibName;
    std::shared_ptr<k3platform::Window> m_window;
    // Outlets of the nib.
    std::shared_ptr<KORColoredView> m_completeContentView;
    std::shared_ptr<k3platform::ViewController> m_completeContentViewController;
    std::shared_ptr<k3platform::View> m_htmlView;
    std::shared_ptr<k3platform::Menu> m_windowCtxMenu;

    int m_currentAppDisplayMode = kAppDisplayModePopover;
    bool m_isDragInProgress = false;
    bool m_isCleanupPending = false;
    std::shared_ptr<k3platform::StatusItem> m_statusItem;
    std::shared_ptr<KORImageView> m_statusItemImageView;
    std::shared_ptr<K3StatusItemBackgroundView> m_statusItemBGView;
    std::shared_ptr<k3platform::Window> m_statusItemHiddenWindow;
    std::shared_ptr<k3platform::Popover> m_popover;
    bool m_canClosePopover = true;
    std::shared_ptr<k3platform::EventMonitor> m_popoverTransiencyMonitor;
    std::shared_ptr<k3platform::EventMonitor> m_shortcutMonitor;
    bool m_haveUnreadUpdatesAndRequests = false;
    int m_curNotificationIconType = static_cast<int>(NotificationIconData::NotificationIconType::Offline);
    bool m_toggleCromeCallTriggered = false;
    k3platform::Rect m_originalWindowFrame;
    k3platform::Rect m_originalWinContentViewFrame;
    k3platform::Rect m_originalCompleteContentViewFrame;
    bool m_showWindowDidComplete = false;
    bool m_canMainWindowHide = true;
    bool m_comingAfterSpaceDidChange = false;

    // The observations made by awakeFromNib: (centre, token).
    std::vector<std::pair<k3platform::NotificationCenter*, k3platform::NotificationCenter::Token>> m_observations;
};
