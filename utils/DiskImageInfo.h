// Attaching a disk image at a mount point, and finding where one is already
// attached from the disk-image tool's "info -plist" listing. Shared by the file helpers and the older OS utilities.
#pragma once

#include <string>

namespace BrennUtils {

enum class AttachedImageLookup {
    ToolFailed,   // the tool did not run or did not exit with 0
    NoListing,    // the output is not a dictionary with an "images" array
    NotAttached,  // the listing has no such image (or it has no mount point)
    Found,
};

// Attaches the image read-only at mountPoint, not browsable, without
// verification, auto-open or fsck; true when the tool exits with 0.
bool AttachImageAtMountPoint(const std::string& imagePath, const std::string& mountPoint);

// On Found, mountedAt := the first mount point of the first listed image whose
// standardised "image-path" equals the standardised imagePath.
AttachedImageLookup FindAttachedImage(const std::string& imagePath, std::string& mountedAt);

} // namespace BrennUtils
