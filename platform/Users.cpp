/*
 * Looks users up in the system's user database and works out who counts as the console user. Both
 * lookups use the reentrant calls with a buffer of their own, and fromPasswd copies the strings
 * out before that buffer is freed. An error other than a short buffer looks the same to callers as
 * a missing entry.
 */
#include "platform/Users.h"

#include "platform/Settings.h"

#include <pwd.h>
#include <cerrno>
#include <unistd.h>

#include <vector>

namespace k3platform {
namespace {

bool fromPasswd(const passwd* pw, UserRecord& out) {
    // On failure the caller's record is left untouched.
    if (!pw) return false;
    out.name = pw->pw_name ? pw->pw_name : "";
    out.uid = pw->pw_uid;
    out.gid = pw->pw_gid;
    out.home = pw->pw_dir ? pw->pw_dir : "";
    return true;
}

long bufferSize() {
    // sysconf gives -1 when the system sets no limit. The size is only a first guess, as the
    // lookups enlarge the buffer when needed.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    return size > 0 ? size : 16384;
}

} // namespace

bool userById(uid_t uid, UserRecord& out) {
    std::vector<char> buffer(static_cast<size_t>(bufferSize()));
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry didn't fit, so the call is repeated with twice the room, for example
    // 1024, then 2048 bytes.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return fromPasswd(found, out);
}

bool userByName(const std::string& name, UserRecord& out) {
    if (name.empty()) return false;
    std::vector<char> buffer(static_cast<size_t>(bufferSize()));
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return fromPasswd(found, out);
}

std::string currentUserName() {
    UserRecord user;
    return userById(::getuid(), user) ? user.name : std::string();
}

bool consoleUser(UserRecord& out) {
    const std::string configured = settings().consoleUser;
    UserRecord user;
    bool present = false;
    if (configured.empty()) {
        present = userById(::getuid(), user);
    } else if (configured != "loginwindow") {
        present = userByName(configured, user);
    }
    if (!present) {
        out = UserRecord{};
        out.name = "loginwindow";
        return false;
    }
    out = user;
    return true;
}

} // namespace k3platform
