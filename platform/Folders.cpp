/*
 * Turns a folder type into an absolute path, creates what is missing and hands the path back only
 * on success. findFolder and findUserFolder choose the base and the owner, and finish does the
 * shared checking and creating. A user counts as the process's own by real user ID; for that user
 * the settings and XDG variables apply, while for others the home comes from the user database and
 * new folders are passed to them.
 */
#include "platform/Folders.h"

#include "platform/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace k3platform {
namespace {

constexpr std::size_t kPathBuffer = 1024;

// Drops trailing slashes so that a suffix starting with / can be appended: "/tmp/r/" gives
// "/tmp/r".
std::string rootFolder() {
    std::string root = settings().systemRoot;
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;  // "" stands for "/"
}

const char* allUsersSuffix(FolderType type) {
    switch (type) {
    case FolderType::Applications: return "/opt";
    case FolderType::ApplicationSupport: return "/usr/local/share";
    case FolderType::Documents: return "/usr/local/share/documents";
    case FolderType::SharedUserData: return "/var/local/shared";
    case FolderType::Preferences: return "/etc/xdg";
    case FolderType::Utilities: return "/opt/utilities";
    }
    return "";
}

// An absolute XDG folder, honoured only for the real home folder: a moved home
// (tests) keeps everything below it.
std::string xdgFolder(const char* variable) {
    const char* real = std::getenv("HOME");
    if (!real || settings().homeFolder != real) return {};
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/') return {};
    return value;
}

// The user-domain path below `home`; empty when it cannot be formed.
std::string userFolderPath(const std::string& home, FolderType type, bool ownUser) {
    // Shared data lies under the system root for everyone, so this comes before any use of home
    // and works even when home is empty.
    if (type == FolderType::SharedUserData) return rootFolder() + allUsersSuffix(type);
    if (ownUser) {
        if (type == FolderType::ApplicationSupport) {
            std::string xdg = xdgFolder("XDG_DATA_HOME");
            if (!xdg.empty()) return xdg;
        } else if (type == FolderType::Preferences) {
            std::string xdg = xdgFolder("XDG_CONFIG_HOME");
            if (!xdg.empty()) return xdg;
        }
    }
    if (home.empty()) return {};
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // With / as home the base becomes empty, giving /.config rather than //.config.
    if (base == "/") base.clear();
    switch (type) {
    case FolderType::Applications: return base + "/.local/opt";
    case FolderType::ApplicationSupport: return base + "/.local/share";
    case FolderType::Documents: return base + "/Documents";
    case FolderType::Preferences: return base + "/.config";
    case FolderType::Utilities: return base + "/.local/opt/utilities";
    case FolderType::SharedUserData: break;
    }
    return {};
}

bool isOwnUser(const UserRecord& user) { return user.uid == ::getuid(); }

// Makes the folder and its missing parents, one level at a time, so that each
// new level can be given to the owner.
bool makeFolders(const std::string& path, const UserRecord* owner) {
    std::error_code error;
    if (fs::is_directory(path, error)) return true;
    std::vector<fs::path> missing;
    // Walks up to the nearest existing ancestor. With only /h present, /h/.config/x collects
    // /h/.config/x, then /h/.config; the reverse loop below makes the parent first.
    for (fs::path p = fs::path(path).lexically_normal(); !p.empty(); p = p.parent_path()) {
        if (fs::exists(p, error)) break;
        missing.push_back(p);
        // The parent of / is / itself, so without this the walk could go on forever.
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!makeFolder(it->string(), 0755, owner)) return false;
    return fs::is_directory(path, error);
}

bool finish(const std::string& folder, const UserRecord* owner, std::string& path) {
    // The limit leaves room for a terminating null: 1023 characters pass, 1024 do not.
    if (folder.empty() || folder.size() >= kPathBuffer) return false;
    if (!makeFolders(folder, owner)) return false;
    path = folder;
    return true;
}

} // namespace

bool findFolder(FolderDomain domain, FolderType type, std::string& path) {
    if (domain == FolderDomain::AllUsers)
        return finish(rootFolder() + allUsersSuffix(type), nullptr, path);
    return finish(userFolderPath(homeFolder(), type, true), nullptr, path);
}

bool findUserFolder(const UserRecord& user, FolderType type, std::string& path) {
    if (isOwnUser(user)) return findFolder(FolderDomain::CurrentUser, type, path);
    return finish(userFolderPath(homeFolderOf(user), type, false), &user, path);
}

std::string homeFolder() {
    if (!settings().homeFolder.empty()) return settings().homeFolder;
    UserRecord user;
    return userById(::getuid(), user) ? user.home : std::string();
}

std::string homeFolderOf(const UserRecord& user) {
    if (isOwnUser(user)) return homeFolder();
    // The database entry wins over the record passed in, whose home is used only when the lookup
    // fails.
    UserRecord entry;
    return userById(user.uid, entry) ? entry.home : user.home;
}

bool makeFolder(const std::string& path, mode_t mode, const UserRecord* owner) {
    if (::mkdir(path.c_str(), mode) != 0) {
        // EEXIST also covers a plain file, so stat decides; it follows links, so a link to a
        // folder passes. Accepting the folder also tolerates another process making it first.
        if (errno != EEXIST) return false;
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // mkdir gives the folder to the effective user, so a change is needed only for a different
    // owner.
    if (owner && owner->uid != ::geteuid()) {
        if (::chown(path.c_str(), owner->uid, owner->gid) != 0) return false;
    }
    return true;
}

std::string mainExecutablePath() {
    if (!settings().mainExecutable.empty()) return settings().mainExecutable;
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
}

std::string mainBundlePath() {
    const std::string exe = mainExecutablePath();
    if (exe.empty()) return {};
    // /A/K.app/Contents/MacOS/K gives /A/K.app, while /opt/k/K gives /opt/k. Normalising first
    // keeps a . or .. in the path from hiding the two folder names.
    fs::path folder = fs::path(exe).lexically_normal().parent_path();
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents")
        return folder.parent_path().parent_path().string();
    return folder.string();
}

} // namespace k3platform
