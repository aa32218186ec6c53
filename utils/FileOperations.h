// The file helpers that act on files and folders: rename, create, delete,
// write, read, copy, permissions, hide, show in the file browser, list, attach
// and detach disk images, and read the version of an application bundle or a
// Mach-O library. Stateless; failures are results with outputs untouched
// unless an operation says otherwise. The trailing logger is an optional
// IUtilsLogger that receives the messages before the log hook.
#pragma once

#include <string>
#include <vector>

namespace StringUtils {
struct PackageVersion;
}

namespace BrennUtils {
namespace FileUtils {

// Changes to the file system.
bool RenamePathToPath(const std::string& from, const std::string& to, bool unused = false,
                      void* logger = nullptr);
bool CreateDirectoryAtPath(const std::string& path, bool shouldSetPermission = false, void* logger = nullptr);
// Creates the folder and every missing parent; with shouldSetPermission the new
// folders get mode 0775 and the owner and group of the nearest existing ancestor.
bool CreateDirectoryAtPathEx(const std::string& path, void* logger = nullptr, bool shouldSetPermission = false);
bool DeleteDirectoryAtPath(const std::string& path, std::vector<std::string>& list, bool recursive,
                           bool unused = false, void* logger = nullptr, bool logSuccess = false);
bool DeleteFileAtPath(const std::string& path, bool unused = false, void* logger = nullptr);
// Written beside the file, then moved into place.
bool CreateFileWithContentAtPath(const std::string& path, const std::string& content, void* logger = nullptr);
bool CopyFileFromSourceToDestination(const std::string& source, const std::string& destination, bool overwrite,
                                     bool unused1 = false, bool unused2 = false, void* logger = nullptr);
// Merges the folder into destination with the copy tool (a platform setting).
bool utilCopySrcFolderToDstFolder(const std::string& source, const std::string& destination, bool unused = false);
bool SetMode(const std::string& path, int mode);
bool HideDirectoryAtPath(const std::string& path, void* logger = nullptr);
bool UnHideDirectoryAtPath(const std::string& path, void* logger = nullptr);
bool OpenDirectoryAtPath(const std::string& path, void* logger = nullptr);
bool FlushFileBuffers(const std::string& path);

// Listing and reading.
bool GetFilePathsAtPath(const std::string& folder, std::vector<std::string>& paths, bool recursive,
                        void* logger = nullptr);
bool GetFilePathsWithExtensionAtPath(const std::string& folder, const std::string& extension,
                                     std::vector<std::string>& paths, bool recursive, void* logger = nullptr);
// UTF-8 text, else UTF-16 (byte-order mark honoured, big-endian without one).
bool LoadContentOfFileAtPath(const std::string& path, std::string& text, void* logger = nullptr);
bool LoadContentOfFileAtPath(const std::string& path, unsigned long maxBytes, std::vector<char>& bytes,
                             void* logger = nullptr);

// Disk images, through the platform's disk-image tool.
bool MountDmgAtPath(const std::string& imagePath, std::string& mountPoint, std::string& mountedAt, bool unused,
                    bool& mountedNow, void* logger = nullptr);
bool UnmountDmgAtPath(const std::string& mountPath, void* logger = nullptr);

// Versions. The library readers take "CFBundleVersion" from the property list
// in the "__TEXT"/"__info_plist" section of a thin 32-bit Mach-O file, or of
// the first (64-bit) slice of a universal one; every offset and size is checked
// against the file, and a file that does not hold up gives no version.
bool getApplicationVersion(std::string appPath, std::string& version);
bool GetDynamicLibraryVersion(const std::string& path, StringUtils::PackageVersion& version,
                              void* logger = nullptr);
bool GetUniversalDynamicLibraryVersion(const std::string& path, StringUtils::PackageVersion& version,
                                       void* logger = nullptr);

} // namespace FileUtils
} // namespace BrennUtils
