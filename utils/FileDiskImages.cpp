/*
 * Attaches, finds and detaches disk images by running the platform's disk-image tool and judging
 * its exit status. Mounting tries a fresh attach first; only when that fails does it search the
 * tool's property-list listing for the same image, so an image that is already mounted still
 * counts as success. The caller learns where the image is and whether this call attached it.
 */
#include "utils/FileOperations.h"

#include "platform/DiskImage.h"
#include "platform/PropertyList.h"
#include "utils/BrennLog.h"
#include "utils/DiskImageInfo.h"
#include "utils/FilePathText.h"

namespace BrennUtils {

bool AttachImageAtMountPoint(const std::string& imagePath, const std::string& mountPoint) {
    k3platform::ToolRun attach = k3platform::runDiskImageTool(
        {"attach", imagePath, "-noverify", "-noautoopen", "-nobrowse", "-noautofsck", "-readonly", "-quiet",
         "-mountpoint", mountPoint},
        false);
    return attach.started && attach.exitStatus == 0;
}

AttachedImageLookup FindAttachedImage(const std::string& imagePath, std::string& mountedAt) {
    k3platform::ToolRun info = k3platform::runDiskImageTool({"info", "-plist"}, true);
    if (!info.started || info.exitStatus != 0) return AttachedImageLookup::ToolFailed;
    k3platform::PropertyList plist;
    k3platform::PlistNode images;
    // Output that does not parse leaves images as a default node, so the array check below covers
    // both a bad listing and a missing entry.
    if (plist.parse(info.output)) images = plist.root().entry("images");
    if (!images.isArray()) return AttachedImageLookup::NoListing;

    // Both sides are standardised before comparing, so two spellings of one path can match.
    const std::string wanted = FileUtils::StandardisedPathText(imagePath);
    for (size_t i = 0; i < images.count(); ++i) {
        k3platform::PlistNode image = images.element(i);
        k3platform::PlistNode path = image.entry("image-path");
        if (!path.isString() || FileUtils::StandardisedPathText(path.text()) != wanted) continue;
        k3platform::PlistNode entities = image.entry("system-entities");
        // An image can list several entities, and those without a mount point are passed over
        // until the first that has one.
        for (size_t k = 0; k < entities.count(); ++k) {
            k3platform::PlistNode mount = entities.element(k).entry("mount-point");
            if (mount.isString()) {
                mountedAt = mount.text();
                return AttachedImageLookup::Found;
            }
        }
        // The first listed image with this path decides; later entries are not searched.
        return AttachedImageLookup::NotAttached;
    }
    return AttachedImageLookup::NotAttached;
}

namespace FileUtils {
namespace {
constexpr const char* kComponent = "FileUtils";
}

bool MountDmgAtPath(const std::string& imagePath, std::string& mountPoint, std::string& mountedAt, bool,
                    bool& mountedNow, void* logger) {
    IUtilsLogger* own = static_cast<IUtilsLogger*>(logger);
    if (AttachImageAtMountPoint(imagePath, mountPoint)) {
        mountedAt = mountPoint;
        // Tells the caller that this call made the mount, as opposed to finding an existing one.
        mountedNow = true;
        return !mountedAt.empty();
    }
    brennLog(own, kLogError, kComponent, "NOTE Failed to mount the package dmg. checking if already mounted...");
    mountedAt.clear();
    std::string found;
    switch (FindAttachedImage(imagePath, found)) {
    case AttachedImageLookup::ToolFailed:
        brennLog(own, kLogError, kComponent, "Error Failed to find the already mounted location ....");
        return false;
    case AttachedImageLookup::Found:
        // The existing mount may be somewhere other than mountPoint, so callers must go on with
        // mountedAt.
        mountedAt = found;
        mountedNow = false;
        return !mountedAt.empty();
    // No usable listing or no such mount: mountedAt stays empty and mountedNow is not written.
    default:
        return false;
    }
}

bool UnmountDmgAtPath(const std::string& mountPath, void* logger) {
    k3platform::ToolRun detach = k3platform::runDiskImageTool({"detach", mountPath, "-quiet"}, false);
    if (detach.started && detach.exitStatus == 0) return true;
    brennLog(static_cast<IUtilsLogger*>(logger), kLogError, kComponent, "Error Failed to unmount");
    return false;
}

} // namespace FileUtils
} // namespace BrennUtils
