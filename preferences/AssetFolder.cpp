#include "preferences/AssetFolder.h"

#include "core/ApplicationContext.h"
#include "core/ModuleBundle.h"
#include "platform/SystemLog.h"
#include "platform/Workspace.h"
#include "preferences/PreferenceManager.h"
#include "utils/LogText.h"
#include "window/UIMacContainerMainWindow.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr const char* kAssetFolderName = "OXM Assets";
constexpr const char* kFolderIconName = "OXMFolderIcon.png";

// The icon is a resource of the module's own bundle, wherever that bundle was
// installed (the host application's folder need not hold it).
void setFolderIcon(const std::string& folder) {
    const std::string resources = ModuleBundle().resourcesPath();
    const std::string image = resources + "/" + kFolderIconName;
    k3platform::systemLog("setting icon " + image + " to " + folder);
    std::error_code error;
    const bool loaded = !resources.empty() && fs::is_regular_file(image, error);
    if (!loaded || !k3platform::Workspace::setIconForFile(image, folder)) {
        k3platform::systemLog("unable to set icon " + image + " to " + folder);
    }
}

// The folder itself, made (with its icon) when missing; empty when it cannot be.
std::string assetFolder() {
    const std::string support = UIMacContainerMainWindow::appSupportDirectory();
    if (support.empty()) return {};
    const std::string folder = support + "/" + kAssetFolderName;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (fs::is_directory(status)) return folder;
    if (fs::exists(status)) {
        // Another kind of entry (a file, a link elsewhere) is not our folder.
        k3platform::systemLog("unable to create oxm assets folder: " + folder + " is not a folder");
        return {};
    }
    if (!fs::create_directories(folder, error) || error) {
        k3platform::systemLog("unable to create oxm assets folder: " + error.message());
        return {};
    }
    setFolderIcon(folder);
    return folder;
}

// Every visible symbolic link of the folder; the links themselves go, never
// what they point at, and other entries stay.
void removeDriveLinks(const std::string& folder) {
    std::error_code error;
    std::vector<fs::path> links;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code typeError;
        if (fs::is_symlink(it->symlink_status(typeError))) links.push_back(it->path());
    }
    for (const fs::path& link : links) {
        std::error_code removeError;
        fs::remove(link, removeError);
    }
}
} // namespace

namespace AssetFolder {

bool parseMountRoot(const std::string& reply, MountRoot& out) {
    std::string path = reply;
    if (reply.rfind("file://", 0) == 0) {
        path = k3platform::Workspace::pathFromFileURL(reply);
    } else if (reply.find("://") != std::string::npos) {
        return false;
    }
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::vector<std::string> components;
    size_t start = 1;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string component = path.substr(start, end - start);
        if (component == "." || component == "..") return false;
        if (!component.empty()) components.push_back(component);
        start = end + 1;
    }
    if (components.empty()) return false;  // the root folder itself names no link
    out.linkName = components.back();
    out.target = path;
    return true;
}

} // namespace AssetFolder

std::string updateSymlinks() {
    const std::string folder = assetFolder();
    if (folder.empty()) return {};

    PreferenceManager* prefs = ApplicationContext::GetInstance()->getPrefsManager();
    const std::string reply = prefs ? prefs->isOxmDriveMounted() : std::string();
    // The reply is the applet's text: escaped, it cannot forge a line of the log.
    k3platform::systemLog(" MountRootFolder path " + logSafe(reply));

    AssetFolder::MountRoot root;
    if (AssetFolder::parseMountRoot(reply, root)) {
        std::error_code error;
        fs::create_symlink(root.target, fs::path(folder) / root.linkName, error);
        if (error) {
            k3platform::systemLog("unable to link " + logSafe(root.target) + " in " + folder + ": " +
                                  error.message());
        }
    } else {
        if (!reply.empty()) k3platform::systemLog("mount root refused: " + logSafe(reply));
        removeDriveLinks(folder);
    }
    return k3platform::Workspace::fileURL(folder);
}
