// Well-known folders and the path helpers of the file utilities: which folder a
// PathType names, path text (append, parent, file name, standardising), and
// tests on paths (existence, emptiness, network drive, volume name, size).
// Stateless; failures are results with outputs untouched unless a function
// says otherwise. The trailing logger is accepted for symmetry and not used.
// The operations that change files are in utils/FileOperations.h.
#pragma once

#include <string>

namespace BrennUtils {
namespace FileUtils {

enum PathType : int {
    kApplicationsDir = 0,
    kAppSupportDir = 2,
    kAllUsersAppSupportDir = 3,
    kHomeDir = 9,
    kConsoleUserDocumentsDir = 10,
    kConsoleUserAppSupportDir = 12,
    kSharedDataDir = 13,
    kTempDir = 15,
    kMainBundleDir = 16,
    kBundleParentDir = 17,
    kMakerAppSupportDir = 18,
    kConsoleUserMakerDir = 19,
    kMakerSharedDataDir = 20,
    kInstallerAppSupportDir = 21,
    kConsoleUserInstallerDir = 22,
    kInstallerSharedDataDir = 23,
    kAppManagerUtilitiesDir = 24,
    kDownloadAppDir = 25,
    kConsoleUserDownloadAppDir = 26,
    kAppManagerRefsDir = 27,
    kDesktopCommonRefsDir = 28,
    kDesktopCommonDir = 29,
    kProductUtilitiesDir = 30,
    kPreferencesDir = 31,
    kConsoleUserLogsDir = 32,
};

// The folder `type` names. False, path untouched, for an unsupported value, and
// for kApplicationsDir, kAppSupportDir, kAllUsersAppSupportDir and
// kPreferencesDir when the look-up fails. Every other value answers true even
// when its look-up failed: `path` then keeps what it held, with the value's
// suffixes appended; callers that need the folder test it with PathExists.
// kConsoleUserLogsDir answers false when its folders cannot be made.
bool GetDirectoryPath(PathType type, std::string& path, void* logger = nullptr);

// POSIX dirname ("/a/b/" gives "/a", "name" gives ".", "/" stays); false for "".
bool GetParentDirectory(std::string& path);
// Appends with one "/" between (leading "/" of the component skipped); false,
// path untouched, when either text is empty.
bool AppendPath(std::string& path, const std::string& component, void* logger = nullptr);
// Something exists at the path (symbolic links followed).
bool PathExists(const std::string& path, void* logger = nullptr);
// The same; isFolder is always written.
bool PathExists(const std::string& path, bool& isFolder, void* logger = nullptr);
// The text after the last "/"; a path without "/" leaves name untouched; true.
bool GetFileNameFromPath(const std::string& path, std::string& name, void* logger = nullptr);

// Removes every trailing "/"; false for an empty path.
bool RemoveSeparatorAtEnd(std::string& path);
// "\" to "/", then standardised ("~" expanded, "." and "//" removed, ".."
// resolved in an absolute path, trailing "/" removed); true.
bool ConvertPathToOSPath(std::string& path);
// realpath; on failure absolute := path and false.
bool getAbsoluteFilePath(const std::string& path, std::string& absolute);
// The path, or its nearest existing ancestor ("." for a relative path that
// has none, "" for an empty path).
std::string GetExistentParentDirectory(std::string path);
// No entry, or only ".DS_Store"; false for "" and for what is not a readable folder.
bool isDirectoryEmpty(const std::string& path);
// The file system holding the path is reached over the network.
bool isPathANetworkDrive(const std::string& path);
// The mount point of the file system holding an absolute path; a missing path
// answers for its nearest existing ancestor. False for "" and relative paths.
bool GetMountPointOfPath(const std::string& path, std::string& mountPoint);
bool GetVolumeNameOfPath(const std::string& path, std::string& name, void* logger = nullptr);
// size := 0, then the item's size in bytes when it can be read.
bool GetFileSize(const std::string& path, unsigned long long& size);
// "<bundle>/Contents/MacOS/<CFBundleExecutable>" when the bundle names one.
bool GetBundleExecutablePath(const std::string& bundlePath, std::string& executable);

} // namespace FileUtils
} // namespace BrennUtils
