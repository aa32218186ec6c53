/*
 * Wraps file-system calls and the platform layer for copying and deleting, finding folders,
 * starting and listing processes, and mounting disk images. Copies and deletions of folders go
 * through copyItem and removeItem, so both keep the same view of links and of missing items. The
 * three process starters feed one createProcess and differ only in launch flags and watcher. The
 * mount functions first try to attach an image and then, where needed, ask where it is mounted.
 */
#include "utils/OamOSUtilities.h"

#include "platform/AppLauncher.h"
#include "platform/Clock.h"
#include "platform/DiskImage.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/Users.h"
#include "utils/DiskImageInfo.h"
#include "utils/StringUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace oamOSUtilities {
namespace {

// stat follows links, so a dangling link counts as missing here, unlike in copyItem and
// removeItem, which look at the link itself.
bool existsAt(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

bool folderAt(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file manager's copy: the destination must not exist; links stay links.
bool copyItem(const std::string& source, const std::string& destination) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(destination, error))) return false;
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return !error;
}

// A path that does not exist gives false, so utilDeleteFolder and utilDeleteFolderContents fail on
// a missing folder, whereas utilDeleteFile counts a missing file as deleted. For a link, the link
// is removed and its target stays.
bool removeItem(const std::string& path) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) return false;
    fs::remove_all(path, error);
    return !error;
}

// The utilities folder of the all-users domain, created when missing.
std::string localUtilitiesFolder() {
    std::string folder;
    k3platform::findFolder(k3platform::FolderDomain::AllUsers, k3platform::FolderType::Utilities, folder);
    return folder;
}

std::string newUUID() {
    std::string id;
    StringUtils::GUIDString(id);
    return id;
}

// Waits about 100 ms. On the main loop's thread the predicate is constantly false, so only the
// time limit ends the run, and the loop is served meanwhile; a plain sleep there would stall it.
void runLoopSlice() {
    auto& loop = k3platform::RunLoop::main();
    if (loop.isLoopThread()) {
        loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
    } else {
        k3platform::Clock::sleepFor(std::chrono::milliseconds(100));
    }
}

// With activate set, the application launcher is tried first, and once it has an event and a
// resolved file its result is final. If either is lacking, the program is spawned directly and
// brought to the front. The watcher is used only for a spawned child with activate false; it runs
// on its own thread and receives the child's process ID packed into its pointer argument.
bool createProcess(const std::string& path, const std::vector<std::string>& args, bool activate,
                   unsigned launchFlags, ProcessWatcher watcher) {
    if (path.empty() || !existsAt(path)) return false;
    if (activate) {
        k3platform::ActivationEvent event;
        int error = 0;
        if (k3platform::AppLauncher::makeActivationEvent(event) &&
            k3platform::AppLauncher::resolveFileReference(path, error)) {
            return k3platform::AppLauncher::openApplication(path, args, launchFlags, &event) == 0;
        }
    }
    k3platform::SpawnResult child = k3platform::spawnProcess(path, args);
    if (!child.started) return false;
    if (activate) {
        // A new child may not be known to the process manager at once, so it is polled in 100 ms
        // slices for up to ten seconds. Running out of time still leads to true, since the process
        // itself did start.
        const auto deadline = k3platform::Clock::now() + std::chrono::seconds(10);
        while (k3platform::Clock::now() < deadline) {
            if (k3platform::ProcessManager::isKnown(child.pid)) {
                k3platform::ProcessManager::bringToFront(child.pid);
                break;
            }
            runLoopSlice();
        }
    } else if (watcher && child.pid != 0) {
        // Detached: a thread that is never joined must not keep its resources.
        std::thread([watcher, pid = child.pid] { watcher(reinterpret_cast<void*>(intptr_t(pid))); }).detach();
    }
    return true;
}

} // namespace

// keepExisting matters only when the destination is already a folder: the call then returns false
// and changes nothing. With no folder there, the copy is made directly, and copyItem still refuses
// if a plain file has the name.
bool utilCopyApp(std::string& source, std::string destination, bool keepExisting) {
    if (!folderAt(source)) return false;
    if (!folderAt(destination)) return copyItem(source, destination);
    if (keepExisting) return false;
    // The new copy is made beside the old one and swapped in, so a failed copy
    // leaves the existing application as it was.
    const std::string aside = destination + ".copying-" + newUUID();
    // copyItem refuses an existing destination, so the UUID in the name keeps a leftover from an
    // earlier attempt from blocking this one. What a failed copy has already written is removed
    // again.
    if (!copyItem(source, aside)) {
        removeItem(aside);
        return false;
    }
    if (!removeItem(destination) || ::rename(aside.c_str(), destination.c_str()) != 0) {
        removeItem(aside);
        return false;
    }
    return true;
}

bool utilCopySrcFolderToDestFolder(std::string& source, std::string destination) {
    return copyItem(source, destination);
}

bool utilDeleteFolder(const std::string& path, bool) { return removeItem(path); }

// The folder is deleted and created anew rather than emptied, so the old one's permissions and
// owner are not carried over.
bool utilDeleteFolderContents(std::string& path, bool) {
    if (!removeItem(path)) return false;
    std::error_code error;
    fs::create_directories(path, error);
    return !error && folderAt(path);
}

// error is written only on failure: the unsigned form of -80 (4294967216) for an empty path,
// otherwise the system's code from the removal. A folder is accepted too and goes with all its
// contents.
bool utilDeleteFile(const std::string& path, unsigned int& error, bool) {
    if (path.empty()) {
        error = static_cast<unsigned int>(-80);
        return false;
    }
    if (!existsAt(path)) return true;
    std::error_code failure;
    fs::remove_all(path, failure);
    if (failure) {
        error = static_cast<unsigned int>(failure.value());
        return false;
    }
    return true;
}

bool utilCreateDirectoryPath(std::string& path) {
    std::error_code error;
    // The return value is not used because it is false when the folder was there already; success
    // means no error and a folder at the path afterwards.
    fs::create_directories(path, error);
    return !error && folderAt(path);
}

bool utilCreateAndGetTempFolderPath(std::string& out) {
    const std::string path = "/tmp/" + newUUID();
    // mkdir fails on an existing name, so success means that this call made the folder. The
    // process's umask still narrows the 0777, and out is set only on success.
    if (::mkdir(path.c_str(), 0777) != 0) return false;
    out = path;
    return true;
}

bool isFilePresent(const char* path) { return path && existsAt(path); }

// Creates nothing: it climbs to the nearest path that exists and tests that one. If "/tmp/a/b" and
// "/tmp/a" are missing, existing becomes "/tmp". On false, existing is untouched.
bool utilIsCreatableWritablePath(const char* path, std::string& existing) {
    if (!path || !*path) return false;
    std::string candidate = path;
    // Only "~" alone and "~/..." stand for the home folder; "~name" stays as written and is
    // treated as a relative path.
    if (candidate[0] == '~' && (candidate.size() == 1 || candidate[1] == '/'))
        candidate = k3platform::homeFolder() + candidate.substr(1);
    // Up through the parents by dropping the last component ("q/r", "q", "").
    while (!existsAt(candidate)) {
        while (candidate.size() > 1 && candidate.back() == '/') candidate.pop_back();
        // A slash at position 0 makes the root the next candidate, and since that exists the loop
        // ends. A relative path whose last component is missing too, such as "q", has no slash
        // left and fails.
        size_t slash = candidate.rfind('/');
        if (slash == std::string::npos) return false;
        candidate = slash == 0 ? "/" : candidate.substr(0, slash);
    }
    // access judges by the real user ID, not the effective one, so the answer can differ from what
    // a process with a changed effective ID could do.
    if (::access(candidate.c_str(), R_OK | W_OK | X_OK) != 0) return false;
    existing = candidate;
    return true;
}

bool utilGetTempPath(std::string& out) {
    out = "/tmp/";
    return true;
}

bool utilGetOamACFPath(std::string& out) {
    out = localUtilitiesFolder() + "/Orbel Application Manager";
    return true;
}

bool utilGetTsrcACFPath(std::string& out) {
    out = localUtilitiesFolder() + "/Orbel Tessaro";
    return true;
}

bool util_getUserFolderPath(std::string& out) {
    out = k3platform::homeFolder();
    return true;
}

bool utilGetUserFolderPath(std::string& out) {
    // The console user's home comes from the user database by name; the
    // process never takes on another user's ID for the look-up.
    k3platform::UserRecord console;
    // This branch matters when the process runs as someone other than the user at the screen, for
    // example as root. With no console user, or the same one, the process's own home is the
    // answer.
    if (k3platform::consoleUser(console) && console.uid != ::geteuid()) {
        out = k3platform::homeFolderOf(console);
        return true;
    }
    out = k3platform::homeFolder();
    return true;
}

// Has no fallback, unlike utilGetUserFolderPath: without a console user the result is false and
// out keeps its value.
bool utilGetUserFolderPathNew(std::string& out) {
    k3platform::UserRecord console;
    if (!k3platform::consoleUser(console)) return false;
    out = k3platform::homeFolderOf(console);
    return true;
}

bool utilGetSelfPath(std::string& out) {
    std::string bundle = k3platform::mainBundlePath();
    if (bundle.empty()) return false;
    // For an application bundle the folder holding it is returned, so "/Applications/X.app" gives
    // "/Applications"; any other bundle path is returned whole.
    if (bundle.size() > 4 && bundle.compare(bundle.size() - 4, 4, ".app") == 0)
        bundle = fs::path(bundle).parent_path().string();
    out = bundle;
    return true;
}

bool utilGetUserAppDataPath(std::string& out) {
    std::string home;
    if (!utilGetUserFolderPath(home)) return false;
    // Order is preference. A candidate passes when its nearest existing parent is accessible, so
    // the returned folder need not exist yet: a writable home without "Applications" still gives
    // home + "/Applications".
    const std::string candidates[] = {home + "/Applications", home + "/Library/Application Support",
                                      "/tmp/" + newUUID(), home + "/" + newUUID()};
    for (const auto& candidate : candidates) {
        std::string existing;
        if (utilIsCreatableWritablePath(candidate.c_str(), existing)) {
            out = candidate;
            return true;
        }
    }
    return false;
}

bool utilCreateProcess(const std::string& path, const std::vector<std::string>& args, bool activate) {
    return createProcess(path, args, activate, 0x90001, nullptr);
}

bool utilCreateProcess(const std::string& path, const std::vector<std::string>& args, bool activate,
                       ProcessWatcher watcher) {
    return createProcess(path, args, activate, 0x90001, watcher);
}

// The two flag values differ only in the 0x80000 bit, which asks for a new instance. They reach
// the launcher only, so without activate newInstance changes nothing.
bool utilCreateProcess(const std::string& path, const std::vector<std::string>& args, bool activate,
                       bool newInstance, ProcessWatcher watcher) {
    return createProcess(path, args, activate, newInstance ? 0x90001 : 0x10001, watcher);
}

unsigned long utilGetParentProcessId(unsigned long pid) {
    pid_t parent = 0;
    // The range is checked before the cast, because a value above 0x7fffffff does not fit a 32-bit
    // signed pid_t. 0 is also the result when the parent cannot be read.
    if (pid == 0 || pid > 0x7fffffffUL || !k3platform::processParentId(pid_t(pid), parent)) return 0;
    return static_cast<unsigned long>(parent);
}

std::string utilGetProcessCommandLine(unsigned long pid) {
    std::string area;
    if (pid == 0 || pid > 0x7fffffffUL || !k3platform::processArgumentArea(pid_t(pid), area)) return {};
    // The arguments are separated by NULs, and each becomes a space, so an argument that itself
    // holds a space can no longer be told from two.
    for (char& c : area)
        if (c == '\0') c = ' ';
    return area;
}

int utilGetAllProcessList(kinfo_proc** list, unsigned long* count) {
    // *list must arrive null, which keeps an array from an earlier call from being overwritten and
    // leaked.
    if (!list || !count || *list) return -1;
    *list = nullptr;
    *count = 0;
    std::vector<k3platform::ProcessEntry> table;
    if (!k3platform::listProcesses(table) || table.empty()) return 1;
    auto* records = static_cast<kinfo_proc*>(std::calloc(table.size(), sizeof(kinfo_proc)));
    if (!records) return 1;
    for (size_t i = 0; i < table.size(); ++i) {
        records[i].pid = table[i].pid;
        records[i].uid = table[i].uid;
        pid_t parent = 0;
        records[i].parentPid = k3platform::processParentId(table[i].pid, parent) ? parent : 0;
        // At most 15 characters are copied into the 16-byte field, and calloc has zeroed the last
        // byte, so command is always terminated.
        std::strncpy(records[i].command, table[i].command.c_str(), sizeof records[i].command - 1);
    }
    *list = records;
    *count = table.size();
    return 0;
}

// Runs the disk image tool twice: once to attach, and once with -plist to learn where the image is
// mounted. attachFailed speaks for the first run only and the result for the second only, so check
// both. True with an empty mountedAt means that the listing was readable but named no mount point.
bool utilMountDmgAtPath(const std::string& image, std::string& mountPoint, std::string& mountedAt, bool browsable,
                        bool& attachFailed) {
    std::vector<std::string> arguments{"attach", image, "-noverify", "-noautoopen", "-noautofsck", "-readonly",
                                       "-quiet"};
    if (!mountPoint.empty()) {
        arguments.push_back("-mountpoint");
        arguments.push_back(mountPoint);
    }
    if (!browsable) arguments.push_back("-nobrowse");
    k3platform::ToolRun attach = k3platform::runDiskImageTool(arguments, false);
    attachFailed = !attach.started || attach.exitStatus != 0;

    mountedAt.clear();
    k3platform::ToolRun listing = k3platform::runDiskImageTool({"attach", "-plist", image}, true);
    if (!listing.started || listing.exitStatus != 0) return false;
    k3platform::PropertyList plist;
    if (!plist.parse(listing.output)) return false;
    k3platform::PlistNode entities = plist.root().entry("system-entities");
    if (!entities.isArray()) return false;
    for (size_t i = 0; i < entities.count(); ++i) {
        // An image can list entities that are not mounted, such as a partition map, so the first
        // one with a mount point is taken.
        k3platform::PlistNode mount = entities.element(i).entry("mount-point");
        if (mount.isString()) {
            mountedAt = mount.text();
            break;
        }
    }
    return true;
}

bool utilMountDmgAtPathNoBrowse(const std::string& image, std::string& mountPoint, std::string& mountedAt, bool,
                                bool& mountedNow) {
    // mountedNow tells a mount made by this call (true) from one found already attached elsewhere
    // (false). When neither succeeds it is left as it was and mountedAt is empty.
    if (BrennUtils::AttachImageAtMountPoint(image, mountPoint)) {
        mountedAt = mountPoint;
        mountedNow = true;
        return !mountedAt.empty();
    }
    mountedAt.clear();
    std::string found;
    if (BrennUtils::FindAttachedImage(image, found) != BrennUtils::AttachedImageLookup::Found) return false;
    mountedAt = found;
    mountedNow = false;
    return !mountedAt.empty();
}

bool utilUnmountDmgAtPath(const std::string& mountedPath) {
    k3platform::ToolRun detach = k3platform::runDiskImageTool({"detach", mountedPath, "-quiet"}, false);
    return detach.started && detach.exitStatus == 0;
}

bool utilGetUUIDString(std::string& out) { return StringUtils::GUIDString(out); }

// The bytes are copied unchanged, and null becomes an empty string; the same holds for
// utilGetOSStringFromUTF8String.
bool utilGetUtf8StringFromUnicodeString(const char* text, std::string& out) {
    out = text ? text : "";
    return true;
}

bool utilGetOSStringFromUTF8String(const char* text, std::string& out) {
    out = text ? text : "";
    return true;
}

void* utilGetPool() {
    static int pool;  // memory is not pooled here; the handle only pairs the calls
    return &pool;
}

void utilReleasePool(void*) {}

} // namespace oamOSUtilities
