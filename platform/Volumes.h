// Mounted file systems, read from /proc/self/mountinfo.
#pragma once

#include <string>

namespace k3platform {

struct MountInfo {
    std::string mountPoint;  // where the file system is mounted
    std::string source;      // the device or remote name it was mounted from
    std::string type;        // the file-system type ("ext4", "nfs4", "cifs"...)
};

// The file system that holds an existing path: 0 and `out` filled, else the
// errno of the failing step (ENOENT for a missing path) and `out` untouched.
int mountOfPath(const std::string& path, MountInfo& out);

// Whether a file-system type is reached over the network (NFS, SMB/CIFS, AFP, SSHFS...).
bool isNetworkFileSystem(const MountInfo& mount);

// The display name of the volume mounted at `mountPoint`: its last path
// component; "/" for the root file system, which has no other name here.
std::string volumeName(const std::string& mountPoint);

} // namespace k3platform
