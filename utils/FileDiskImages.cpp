#include "utils/FileOperations.h"

#include "platform/DiskImage.h"
#include "platform/PropertyList.h"
#include "utils/BrennLog.h"
#include "utils/FilePathText.h"

namespace BrennUtils {
namespace FileUtils {
namespace {
constexpr const char* kComponent = "FileUtils";
}

bool MountDmgAtPath(const std::string& imagePath, std::string& mountPoint, std::string& mountedAt, bool,
                    bool& mountedNow, void* logger) {
    IUtilsLogger* own = static_cast<IUtilsLogger*>(logger);
    k3platform::ToolRun attach = k3platform::runDiskImageTool(
        {"attach", imagePath, "-noverify", "-noautoopen", "-nobrowse", "-noautofsck", "-readonly", "-quiet",
         "-mountpoint", mountPoint},
        false);
    if (attach.started && attach.exitStatus == 0) {
        mountedAt = mountPoint;
        mountedNow = true;
        return !mountedAt.empty();
    }
    brennLog(own, kLogError, kComponent, "NOTE Failed to mount the package dmg. checking if already mounted...");
    mountedAt.clear();
    k3platform::ToolRun info = k3platform::runDiskImageTool({"info", "-plist"}, true);
    if (!info.started || info.exitStatus != 0) {
        brennLog(own, kLogError, kComponent, "Error Failed to find the already mounted location ....");
        return false;
    }
    k3platform::PropertyList plist;
    if (!plist.parse(info.output)) return false;
    k3platform::PlistNode images = plist.root().entry("images");
    if (!plist.root().isDictionary() || !images.isArray()) return false;

    const std::string wanted = StandardisedPathText(imagePath);
    for (size_t i = 0; i < images.count(); ++i) {
        k3platform::PlistNode image = images.element(i);
        k3platform::PlistNode path = image.entry("image-path");
        if (!image.isDictionary() || !path.isString() || StandardisedPathText(path.text()) != wanted) continue;
        k3platform::PlistNode entities = image.entry("system-entities");
        for (size_t k = 0; k < entities.count(); ++k) {
            k3platform::PlistNode mount = entities.element(k).entry("mount-point");
            if (mount.isString()) {
                mountedAt = mount.text();
                mountedNow = false;
                break;
            }
        }
        break;
    }
    return !mountedAt.empty();
}

bool UnmountDmgAtPath(const std::string& mountPath, void* logger) {
    k3platform::ToolRun detach = k3platform::runDiskImageTool({"detach", mountPath, "-quiet"}, false);
    if (detach.started && detach.exitStatus == 0) return true;
    brennLog(static_cast<IUtilsLogger*>(logger), kLogError, kComponent, "Error Failed to unmount");
    return false;
}

} // namespace FileUtils
} // namespace BrennUtils
