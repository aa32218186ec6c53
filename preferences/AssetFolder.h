// The asset folder "OXM Assets" in the module's Application Support folder and
// the link in it to the mounted asset drive.
#pragma once

#include <string>

namespace AssetFolder {

// The drive link's name and destination, read from the business-logic
// applet's mount root: a "file://" URL or an absolute path. Only a root that
// is absolute and has no "." or ".." component is usable, so the link stays a
// plain entry of the asset folder and points where the root says.
struct MountRoot {
    std::string linkName;
    std::string target;
};
bool parseMountRoot(const std::string& reply, MountRoot& out);

} // namespace AssetFolder

// Brings the asset folder and the drive link up to date with what the
// business-logic applet reports as mounted: the folder's URL, empty on failure.
std::string updateSymlinks();
