/*
 * Bridges the container's calls to the status-item controller, the type-3 sign-in window, the Dock
 * badge and the Finder sidebar. createMainWindow has to run first: until it has stored a fully
 * loaded controller, the calls that go to that controller do nothing or return an empty, null or
 * Offline value. The type-3 window has its own controller and a context flag, set by
 * createType3Window and cleared by hideType3SignInView. The sidebar methods need no window; they
 * rebuild the same folder URL each time and match list entries against it.
 */
#include "window/UIMacContainerMainWindow.h"

#include "core/ApplicationContext.h"
#include "core/ModuleBundle.h"
#include "dialogs/DockData.h"
#include "dialogs/K3UnifiedAlertController.h"
#include "dialogs/K3UnifiedErrorListWindowController.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/Favorites.h"
#include "platform/Folders.h"
#include "platform/Image.h"
#include "platform/SystemLog.h"
#include "platform/Timer.h"
#include "platform/Workspace.h"
#include "platform/Nib.h"
#include "window/IDXType3ViewController.h"
#include "window/IDXType3WindowController.h"
#include "window/K3WindowController.h"
#include "window/MainWindowNibs.h"

#include <filesystem>
#include <memory>

using namespace k3platform;

namespace {
// Both adding and removing the sidebar item build their URL from this name. If it changes, items
// added under the old name no longer match and stay in the sidebar.
constexpr const char* kAssetFolderName = "OXM Assets";

// The asset folder's URL; empty when there is no Application Support folder.
std::string assetFolderURL() {
    // This call may create the parent folder as a side effect. The asset folder itself is neither
    // checked nor made here.
    const std::string support = UIMacContainerMainWindow::appSupportDirectory();
    if (support.empty()) return {};
    return Workspace::fileURL(support + "/" + kAssetFolderName);
}
} // namespace

// The caller owns the result and hands it back through deleteObject. The destructor is virtual, so
// deleting through the base pointer also frees the controllers.
UIContainerMainWindow* UIContainerMainWindow::createObject() { return new UIMacContainerMainWindow(); }

void UIContainerMainWindow::deleteObject(UIContainerMainWindow* window) { delete window; }

UIMacContainerMainWindow::~UIMacContainerMainWindow() {
    // The controller goes with the context: its observers, monitors and status
    // item live in the window system, which outlives an unloaded module.
    delete m_windowController.load();
    // Deleting a null pointer does nothing, so a context that made no type-3 window needs no check
    // here.
    delete m_type3WindowController;
    delete m_type3ViewController;
    unregisterMainWindowNibs();
    unregisterUnifiedErrorListNib();
}

void UIMacContainerMainWindow::createMainWindow() {
    k3platform::Bundle bundle = ModuleBundle();
    ApplicationContext* context = ApplicationContext::GetInstance();
    // Stands before the early return, so a repeated call still refreshes the name and version.
    context->setBundleTexts(bundle.infoValue("CFBundleName"), bundle.infoValue("CFBundleShortVersionString"));
    if (m_windowController) return;  // one controller, one status item
    // Images by name are the module bundle's own (the state icons among them).
    if (ImageCatalog::resourceFolder().empty() && bundle.isValid()) {
        // Set only while no folder is set, so a folder chosen earlier is kept.
        ImageCatalog::setResourceFolder(bundle.resourcesPath());
    }
    // Kept only once loading has not thrown: a controller that an exception
    // cut short lacks parts it is later used through, and is never loaded again.
    auto controller = std::make_unique<K3WindowController>();
    controller->initWithWindowNibName("k3MainWindow");
    controller->loadWindow();
    // Stored last, so a thread that reads the atomic pointer sees either null or a loaded
    // controller. From here on the destructor is the owner.
    m_windowController = controller.release();
}

void UIMacContainerMainWindow::showMainWindow() {
    if (!m_windowController) return;
    m_windowController.load()->setShowWindowDidComplete(true);
    Application::shared().activate(true);
    K3WindowController* controller = m_windowController;
    // The lambda captures the controller by value, so it does not read the member again when it
    // runs.
    performOnMainThread([controller] { controller->showWindow(); }, true);
}

// --- type-3 sign-in window ---------------------------------------------------------

void UIMacContainerMainWindow::createType3Window() {
    // Set before the window exists; showType3SignInView needs both this flag and a controller.
    ApplicationContext::GetInstance()->type3WindowShown = true;
    hideMainWindow();
    registerMainWindowNibs();
    if (!m_type3ViewController) {
        m_type3ViewController = new IDXType3ViewController();
        m_type3ViewController->loadView("IDXType3View");
    }
    if (m_type3WindowController) {
        // An earlier window still on screen would stay behind unowned and, when
        // closed later, undo the sign-in of the newer one: it goes quietly.
        if (Window* earlier = m_type3WindowController->window()) {
            // The delegate is detached before the window leaves the screen, so this delegate hears
            // nothing of it.
            earlier->setDelegate(nullptr);
            earlier->orderOut();
        }
        delete m_type3WindowController;
        // Cleared at once: should the loading below throw, the member is null and not a pointer to
        // a deleted controller.
        m_type3WindowController = nullptr;
    }
    std::shared_ptr<Window> window;
    if (std::optional<NibContents> nib = NibRegistry::load("IDXType3Window", nullptr)) {
        window = nib->get<Window>("window");
    }
    // A controller is made even when the nib gave no window. That is why the other type-3 methods
    // test window() as well as the controller.
    m_type3WindowController = new IDXType3WindowController(window);
    if (window && m_type3ViewController->view()) {
        // The reused view moves into the new window and is then sized to fill its content area.
        window->contentView()->addSubview(m_type3ViewController->view());
        m_type3ViewController->view()->setFrame(window->contentView()->bounds());
    }
}

void UIMacContainerMainWindow::showType3SignInView() {
    if (!ApplicationContext::GetInstance()->type3WindowShown || !m_type3WindowController) return;
    if (Window* window = m_type3WindowController->window()) window->makeKeyAndOrderFront();
}

void UIMacContainerMainWindow::hideType3SignInView() {
    ApplicationContext::GetInstance()->type3WindowShown = false;
    IDXType3WindowController* controller = m_type3WindowController;
    // The member is emptied before the window closes. A call that comes back here during close
    // finds no controller, so nothing is closed or deleted twice.
    m_type3WindowController = nullptr;
    if (controller) {
        if (Window* window = controller->window()) window->close();
        delete controller;
    }
}

void UIMacContainerMainWindow::setType3SignInWindowTitle(std::string title) {
    if (!m_type3WindowController) return;
    if (Window* window = m_type3WindowController->window()) window->setTitle(std::move(title));
}

void* UIMacContainerMainWindow::getType3WindowViewPtr() {
    // A borrowed pointer: the view controller stays until this object is destroyed, even after the
    // type-3 window is hidden. Null before the first createType3Window.
    return m_type3ViewController ? m_type3ViewController->view().get() : nullptr;
}

// --- the container ----------------------------------------------------------------------

void UIMacContainerMainWindow::hideMainWindow() {
    hideMenu();
    if (m_windowController) m_windowController.load()->hideMainWindow();
}

std::string UIMacContainerMainWindow::showFileOpenDialog() {
    return m_windowController ? m_windowController.load()->showFileOpenDialog() : std::string();
}

void UIMacContainerMainWindow::showTrayNotificationIcon(bool show) {
    if (m_windowController) m_windowController.load()->showTrayNotificationIcon(show);
}

void* UIMacContainerMainWindow::getMainWindowViewPtr() {
    return m_windowController ? m_windowController.load()->htmlView() : nullptr;
}

void UIMacContainerMainWindow::enableMainWindowToHide() {
    K3WindowController* controller = m_windowController;
    if (!controller) return;
    // Each change takes a new number and the delayed call remembers its own. Example: enable takes
    // 1, a disable 200 ms later takes 2; at 500 ms the call compares 1 with 2 and leaves hiding
    // disabled. Of two quick enables, only the second takes effect.
    const uint64_t change = ++m_hideChangeCount;
    performAfterDelay(Milliseconds(kEnableHideDelayMs), [this, controller, change] {
        // The controller goes with this object: a live controller means a live this.
        if (!isLive(controller) || change != m_hideChangeCount) return;
        controller->setCanMainWindowHide(true);
    });
}

void UIMacContainerMainWindow::disableMainWindowToHide() {
    // Counted even without a controller; this cancels an enable that is still waiting, while the
    // disable itself takes effect at once.
    ++m_hideChangeCount;
    if (m_windowController) m_windowController.load()->setCanMainWindowHide(false);
}

void UIMacContainerMainWindow::switchWindowState() {
    if (m_windowController) m_windowController.load()->switchWindowState();
}

void UIMacContainerMainWindow::handleTopNavDrag() {
    if (m_windowController) m_windowController.load()->handleTopNavDrag();
}

void UIMacContainerMainWindow::quit(const std::string& xmlData) {
    (void)xmlData;
    if (m_windowController) m_windowController.load()->quit();
}

void UIMacContainerMainWindow::hideMenu() {
    if (m_windowController) m_windowController.load()->closeUniversalCtxMenu();
}

void UIMacContainerMainWindow::changeNotificationIcon(NotificationIconData& icon) {
    if (m_windowController) m_windowController.load()->changeNotificationIcon(&icon);
}

NotificationIconData::NotificationIconType UIMacContainerMainWindow::currentNotificationIcon() {
    if (!m_windowController) return NotificationIconData::NotificationIconType::Offline;
    // Converted by number, so the controller's values have to agree with the enum's.
    return static_cast<NotificationIconData::NotificationIconType>(m_windowController.load()->currentNotificationIcon());
}

void UIMacContainerMainWindow::UpdateDock(DockData& dock) {
    // The Dock badge does not depend on the controller, so it is updated even before
    // createMainWindow; the count at the status item is not.
    K3UnifiedAlertController::showDockBadge(dock.showCount, std::to_string(dock.count));
    if (m_windowController) m_windowController.load()->showStatusItemCount(dock.showCount, dock.count);
}

// --- Finder sidebar ---------------------------------------------------------------------

std::string UIMacContainerMainWindow::appSupportDirectory() {
    std::string support;
    if (!findFolder(FolderDomain::CurrentUser, FolderType::ApplicationSupport, support)) return {};
    const std::string identifier = k3platform::Bundle(mainBundlePath()).infoValue("CFBundleIdentifier");
    // The identifier becomes one path component. A slash would add levels, and ".." would lead out
    // of the Application Support folder, so such values count as no identifier.
    if (identifier.empty() || identifier.find('/') != std::string::npos || identifier == "." || identifier == "..") {
        return {};
    }
    const std::string folder = support + "/" + identifier;
    std::error_code error;
    // Tested first because create_directories returns false for a folder that already exists,
    // which the next line would take for a failure. The error_code overloads report file-system
    // errors without throwing.
    if (std::filesystem::is_directory(folder, error)) return folder;
    if (!std::filesystem::create_directories(folder, error) || error) return {};
    return folder;
}

void UIMacContainerMainWindow::createSidebarIcon() {
    const std::string folder = assetFolderURL();
    if (folder.empty()) return;
    std::optional<FavoritesList> list = FavoritesList::currentUser();
    if (!list) {
        systemLog("Unable to retrieve finder items.");
        return;
    }
    if (list->insertLast(folder)) {
        systemLog("added finder item: " + folder);
    } else {
        systemLog("adding finder item failed: " + folder);
    }
}

void UIMacContainerMainWindow::removeSidebarIcon() {
    const std::string folder = assetFolderURL();
    if (folder.empty()) return;
    std::optional<FavoritesList> list = FavoritesList::currentUser();
    if (!list) return;
    // Walks a snapshot while entries are removed from the list itself. The loop goes on after a
    // match, so duplicates of the folder are removed too.
    for (const FavoritesList::Item& item : list->snapshot()) {
        const std::string resolved = FavoritesList::resolve(item);
        if (resolved.empty()) continue;
        systemLog("sidebar item: " + resolved);
        // An exact text comparison: the resolved URL must be spelled just as assetFolderURL builds
        // it, down to a trailing slash.
        if (resolved == folder) {
            systemLog("removing sidebar item: " + folder);
            list->remove(item);
        }
    }
}
