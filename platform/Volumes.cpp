/*
 * Finds the mount that holds a path by resolving the path and comparing it with every readable
 * line of the kernel's mount table. The result carries the mount point, source and type; the type
 * then decides whether the volume counts as a network one, and the mount point gives its display
 * name. The table is read afresh on each call, so nothing is cached between calls.
 */
#include "platform/Volumes.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace k3platform {
namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as "\ooo".
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash without three octal digits after it stays as it is; "\040" becomes character
        // 32, a blank.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The character after the prefix must be a slash, so "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab".
// The root is handled apart because its own slash is already the last character of the prefix.
bool contains(const std::string& folder, const std::string& path) {
    if (folder == "/") return true;
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

int mountOfPath(const std::string& path, MountInfo& out) {
    if (path.empty()) return ENOENT;
    // Symbolic links are resolved first, since the text of a link's path may lie under a different
    // mount than its target. With a null buffer realpath allocates the result, which is freed
    // below.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return errno;
    const std::string real = resolved;
    std::free(resolved);

    std::ifstream table("/proc/self/mountinfo");
    if (!table) return EIO;
    // Collected apart from out, which is written only on success.
    MountInfo best;
    bool found = false;
    std::string line;
    while (std::getline(table, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, field;
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
        // The number of optional fields varies, so they are skipped up to the lone "-".
        while (fields >> field && field != "-") {}
        std::string type, source;
        if (!(fields >> type >> source)) continue;
        mountPoint = unescape(mountPoint);
        if (!contains(mountPoint, real)) continue;
        // The longest mount point wins; a later mount over the same place hides earlier ones.
        if (!found || mountPoint.size() >= best.mountPoint.size()) {
            best = MountInfo{mountPoint, unescape(source), type};
            found = true;
        }
    }
    if (!found) return ENOENT;
    out = best;
    return 0;
}

// Compares the whole type name, so a FUSE file system counts only if its full "fuse.…" name is
// listed.
bool isNetworkFileSystem(const MountInfo& mount) {
    static const std::set<std::string> kNetworkTypes = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "afpfs", "ncpfs", "ceph", "glusterfs",
        "fuse.sshfs", "fuse.glusterfs", "fuse.davfs2", "davfs", "afs", "lustre"};
    return kNetworkTypes.count(mount.type) > 0;
}

std::string volumeName(const std::string& mountPoint) {
    std::string point = mountPoint;
    while (point.size() > 1 && point.back() == '/') point.pop_back();
    // An empty mount point also gives "/"; "/mnt/data/" has lost its slash by now and gives
    // "data".
    if (point == "/" || point.empty()) return "/";
    return point.substr(point.rfind('/') + 1);
}

} // namespace k3platform
