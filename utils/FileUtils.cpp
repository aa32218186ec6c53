/*
 * Answers questions about paths: where well-known folders lie, what is at a path, which volume
 * holds it and how its text should be written. GetDirectoryPath is the centre of the folder part:
 * it works out a few places directly and takes the rest from a table whose rows name a look-up and
 * a suffix. Look-ups for the console user fall back to the current user when there is none. No
 * state changes between calls, and answers are mostly bools with the text in a reference argument.
 */
#include "utils/FileUtils.h"

#include "platform/Bundle.h"
#include "platform/Folders.h"
#include "platform/Users.h"
#include "platform/Volumes.h"
#include "utils/FilePathText.h"
#include "utils/StringUtils.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace BrennUtils {
namespace FileUtils {
namespace {

using k3platform::FolderDomain;
using k3platform::FolderType;

const char kMaker[] = "/Orbel";  // the maker's folder below application support

// The platform's folder look-up; the answer must be UTF-8, as the service's is.
bool FindFolderPath(FolderDomain domain, FolderType type, std::string& path) {
    std::string found;
    if (!k3platform::findFolder(domain, type, found) || !StringUtils::IsValidUTF8(found))
        return false;
    path = found;
    return true;
}

// A current-user look-up for the console user, from the user database: the
// process never takes on another user's identity for it.
bool FindConsoleUserFolderPath(FolderType type, std::string& path) {
    k3platform::UserRecord console;
    // Without a console user the current user's folder is the answer; otherwise the record just
    // filled decides whose folder is looked up.
    if (!k3platform::consoleUser(console)) return FindFolderPath(FolderDomain::CurrentUser, type, path);
    std::string found;
    if (!k3platform::findUserFolder(console, type, found) || !StringUtils::IsValidUTF8(found))
        return false;
    path = found;
    return true;
}

// A failed look-up leaves the text as the caller gave it and "/Orbel" is still added, so an empty
// path would come back as "/Orbel".
void GetConsoleUserSupportFolder(std::string& path) {
    FindConsoleUserFolderPath(FolderType::ApplicationSupport, path);
    path += kMaker;
}

// Foundation's last-component removal: trailing "/" ignored, "/a" gives "/",
// a bare name gives "".
std::string DeleteLastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool GetMainBundlePath(std::string& path) {
    const std::string executable = k3platform::mainExecutablePath();
    const std::string bundle = k3platform::mainBundlePath();
    if (executable.empty() || bundle.empty()) return false;
    std::string folder = executable;
    GetParentText(folder);
    // Both sides of the comparison below are standardised, so a trailing "/" cannot spoil it. For
    // "/opt/t/tool" with bundle folder "/opt/t" they match and the executable is returned; an
    // application's executable lies deeper, in Contents/MacOS, so its bundle is.
    const std::string standardBundle = StandardisedPathText(bundle);
    // A bare tool is its own bundle folder: the bundle is then the executable.
    path = StandardisedPathText(folder) == standardBundle ? executable : standardBundle;
    return true;
}

bool ConsoleUserLogsFolder(std::string& path) {
    k3platform::UserRecord console;
    const bool present = k3platform::consoleUser(console);
    const std::string home = present ? k3platform::homeFolderOf(console) : k3platform::homeFolder();
    if (home.empty()) return false;
    const k3platform::UserRecord* owner = present ? &console : nullptr;
    const std::string library = home + "/Library";
    const std::string logs = library + "/Logs";
    // Library comes first because Logs lies inside it; the output is set only when both calls
    // succeed.
    if (!k3platform::makeFolder(library, 0700, owner) || !k3platform::makeFolder(logs, 0700, owner))
        return false;
    path = logs;
    return true;
}

// The values that start from a folder look-up: where, and what is appended.
struct LookUpRow {
    PathType type;
    // kConsoleUserMaker puts "/Orbel" before the suffix and does not use the folder field; the
    // other two add the suffix straight to the folder found.
    enum { kAllUsers, kConsoleUser, kConsoleUserMaker } from;
    FolderType folder;
    const char* suffix;
    bool lookUpDecides;  // the result is the look-up's; else always true
};

// Rows with lookUpDecides set must keep an empty suffix, since GetDirectoryPath returns before
// adding one. kConsoleUserMaker rows must not repeat the maker's folder: "/Brenn/Dovra" there ends
// up as "/Orbel/Brenn/Dovra" below the support folder.
const LookUpRow kLookUps[] = {
    {kApplicationsDir, LookUpRow::kAllUsers, FolderType::Applications, "", true},
    {kAppSupportDir, LookUpRow::kAllUsers, FolderType::ApplicationSupport, "", true},
    {kAllUsersAppSupportDir, LookUpRow::kAllUsers, FolderType::ApplicationSupport, "", true},
    {kConsoleUserDocumentsDir, LookUpRow::kConsoleUser, FolderType::Documents, "", false},
    {kConsoleUserAppSupportDir, LookUpRow::kConsoleUser, FolderType::ApplicationSupport, "", false},
    {kSharedDataDir, LookUpRow::kAllUsers, FolderType::SharedUserData, "", false},
    {kMakerAppSupportDir, LookUpRow::kAllUsers, FolderType::ApplicationSupport, "/Orbel", false},
    {kConsoleUserMakerDir, LookUpRow::kConsoleUserMaker, FolderType::ApplicationSupport, "", false},
    {kMakerSharedDataDir, LookUpRow::kAllUsers, FolderType::SharedUserData, "/Orbel", false},
    {kInstallerAppSupportDir, LookUpRow::kAllUsers, FolderType::ApplicationSupport, "/Orbel/Brenn", false},
    {kConsoleUserInstallerDir, LookUpRow::kConsoleUserMaker, FolderType::ApplicationSupport, "/Brenn", false},
    {kInstallerSharedDataDir, LookUpRow::kAllUsers, FolderType::SharedUserData, "/Orbel/Brenn", false},
    {kAppManagerUtilitiesDir, LookUpRow::kAllUsers, FolderType::Utilities, "/Orbel Application Manager/", false},
    {kDownloadAppDir, LookUpRow::kAllUsers, FolderType::ApplicationSupport, "/Orbel/Brenn/Dovra", false},
    {kConsoleUserDownloadAppDir, LookUpRow::kConsoleUserMaker, FolderType::ApplicationSupport, "/Brenn/Dovra", false},
    {kAppManagerRefsDir, LookUpRow::kAllUsers, FolderType::ApplicationSupport,
     "/Orbel/OrbelApplicationManager/OAMRefs", false},
    {kDesktopCommonRefsDir, LookUpRow::kAllUsers, FolderType::ApplicationSupport, "/Orbel/ODCRefs", false},
    {kDesktopCommonDir, LookUpRow::kAllUsers, FolderType::ApplicationSupport, "/Orbel/Orbel Desktop Common", false},
    {kProductUtilitiesDir, LookUpRow::kAllUsers, FolderType::Utilities, "/Orbel Tessaro/", false},
    {kPreferencesDir, LookUpRow::kAllUsers, FolderType::Preferences, "", true},
};

} // namespace

// A type found neither in the switch nor in the table gives false and leaves the path alone.
bool GetDirectoryPath(PathType type, std::string& path, void*) {
    switch (type) {
    case kHomeDir:
        path = k3platform::homeFolder();
        return true;
    case kTempDir:
        path = "/tmp";
        return true;
    case kMainBundleDir:
        GetMainBundlePath(path);
        return true;
    case kBundleParentDir: {
        std::string bundle;
        // For a bare tool this is the folder holding the executable; the path is unchanged when
        // the bundle cannot be found.
        if (GetMainBundlePath(bundle)) path = DeleteLastPathComponent(bundle);
        return true;
    }
    case kConsoleUserLogsDir:
        return ConsoleUserLogsFolder(path);
    default:
        break;
    }
    for (const LookUpRow& row : kLookUps) {
        if (row.type != type) continue;
        bool found = true;
        if (row.from == LookUpRow::kAllUsers)
            found = FindFolderPath(FolderDomain::AllUsers, row.folder, path);
        else if (row.from == LookUpRow::kConsoleUser)
            found = FindConsoleUserFolderPath(row.folder, path);
        else
            GetConsoleUserSupportFolder(path);
        if (row.lookUpDecides) return found;
        path += row.suffix;
        return true;
    }
    return false;
}

bool GetParentDirectory(std::string& path) { return GetParentText(path); }

bool AppendPath(std::string& path, const std::string& component, void*) {
    return AppendPathText(path, component);
}

bool PathExists(const std::string& path, void*) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool PathExists(const std::string& path, bool& isFolder, void*) {
    struct stat st{};
    const bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
    // Written on each call, so a missing path gives false here too; a link to a folder counts as a
    // folder.
    isFolder = exists && S_ISDIR(st.st_mode);
    return exists;
}

bool GetFileNameFromPath(const std::string& path, std::string& name, void*) {
    const auto slash = path.rfind('/');
    // Without a "/" the name is left as it was; a trailing "/" gives an empty name.
    if (slash != std::string::npos) name = path.substr(slash + 1);
    return true;
}

// The root "/" becomes empty, since trailing separators go without exception.
bool RemoveSeparatorAtEnd(std::string& path) {
    if (path.empty()) return false;
    while (!path.empty() && path.back() == '/') path.pop_back();
    return true;
}

bool ConvertPathToOSPath(std::string& path) {
    // Backslashes are turned first, so that "~\x" is seen as "~/x" below and gets the home folder.
    StringUtils::Replace(path, "\\", "/");
    // "~" is the platform's home folder (which tests move), not $HOME.
    if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/'))
        path = k3platform::homeFolder() + path.substr(1);
    path = StandardisedPathText(path);
    return true;
}

bool getAbsoluteFilePath(const std::string& path, std::string& absolute) {
    // realpath resolves links and needs the path to exist; when it fails, the caller gets the
    // input back along with false. Its buffer is allocated and must be freed.
    char* resolved = path.empty() ? nullptr : ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        absolute = path;
        return false;
    }
    absolute = resolved;
    std::free(resolved);
    return true;
}

std::string GetExistentParentDirectory(std::string path) { return ExistentParentText(std::move(path)); }

bool isDirectoryEmpty(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    fs::directory_iterator it(path, error);
    if (error) return false;
    int entries = 0;
    bool onlyDsStore = true;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return false;
        ++entries;
        if (it->path().filename() != ".DS_Store") onlyDsStore = false;
    }
    // A failing increment turns the iterator into the end one, so the loop stops and the error is
    // caught here.
    if (error) return false;
    // A lone .DS_Store still counts as empty; with one more entry the folder does not.
    return entries == 0 || (entries == 1 && onlyDsStore);
}

bool isPathANetworkDrive(const std::string& path) {
    if (path.empty()) return false;
    k3platform::MountInfo mount;
    // Unlike GetMountPointOfPath this does not climb to a parent, so a path whose mount cannot be
    // found gives false.
    if (k3platform::mountOfPath(path, mount) != 0) return false;
    return k3platform::isNetworkFileSystem(mount);
}

bool GetMountPointOfPath(const std::string& path, std::string& mountPoint) {
    if (path.empty() || path[0] != '/') return false;
    k3platform::MountInfo mount;
    const int error = k3platform::mountOfPath(path, mount);
    if (error == 0) {
        mountPoint = mount.mountPoint;
        return true;
    }
    // A shorter path can cure only these two errors; others end the search.
    if (error != ENOENT && error != ENAMETOOLONG) return false;
    std::string parent = DeleteLastPathComponent(path);
    if (parent.empty() || parent == path) return false;
    // Climbs until an ancestor can be looked up: if "/Volumes/D/new" is missing, "/Volumes/D" is
    // tried. "/" is its own parent, so the check above ends the recursion there.
    return GetMountPointOfPath(parent, mountPoint);
}

bool GetVolumeNameOfPath(const std::string& path, std::string& name, void*) {
    std::string mountPoint;
    if (!GetMountPointOfPath(path, mountPoint)) return false;
    const std::string volume = k3platform::volumeName(mountPoint);
    if (volume.empty()) return false;
    name = volume;
    return true;
}

bool GetFileSize(const std::string& path, unsigned long long& size) {
    size = 0;
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    size = static_cast<unsigned long long>(st.st_size);
    return true;
}

bool GetBundleExecutablePath(const std::string& bundlePath, std::string& executable) {
    if (bundlePath.empty()) return false;
    const std::string name = k3platform::Bundle(bundlePath).infoValue("CFBundleExecutable");
    if (name.empty()) return false;
    std::string path = bundlePath;
    AppendPathText(path, "Contents/MacOS");
    AppendPathText(path, name);
    // The path is only composed: "/A/X.app" with the name "X" gives "/A/X.app/Contents/MacOS/X",
    // and nothing checks that the file exists.
    executable = path;
    return true;
}

} // namespace FileUtils
} // namespace BrennUtils
