#include "platform/AtomicFile.h"

#include "platform/DirectoryStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace k3platform {
namespace {

// Read, not set: umask() would change it for every thread for a moment.
mode_t processUmask() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Whether the name still stands for the open file: nothing was put in its place.
bool nameIsFile(const std::string& name, int fd) {
    struct stat open{}, named{};
    return ::fstat(fd, &open) == 0 && ::lstat(name.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A temporary file of the target is named after it, with this mark and the
// six letters or digits that mkstemp chose.
constexpr char kTemporaryMark[] = ".replacing-";
constexpr size_t kRandomLength = 6;

bool isTemporaryOf(const std::string& name, const std::string& targetName) {
    const std::string prefix = targetName + kTemporaryMark;
    if (name.size() != prefix.size() + kRandomLength || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return std::all_of(name.begin() + prefix.size(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// A write holds a lock on its temporary file for as long as it runs, and a
// process that ends lets go of its locks: a temporary file that can be locked
// was left by a write that was cut short. Those of the target go; anything
// that is not a regular file stays, and no link is followed.
void removeStaleTemporaries(const std::string& folder, const std::string& targetName) {
    std::vector<std::string> stale;
    {
        const DirectoryStream dir = openDirectory(folder.c_str());
        if (!dir) return;
        while (const dirent* entry = ::readdir(dir.get())) {
            if (isTemporaryOf(entry->d_name, targetName)) stale.push_back(folder + "/" + entry->d_name);
        }
    }
    for (const std::string& candidate : stale) {
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && nameIsFile(candidate, fd)) ::unlink(candidate.c_str());
        ::close(fd);
    }
}

} // namespace

bool writeAllToFile(int fd, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool replaceFile(const std::string& path, const FileContentWriter& writeContent) {
    if (path.empty() || path.back() == '/') return false;
    const std::string folder = folderOf(path);
    removeStaleTemporaries(folder, path.substr(path.rfind('/') + 1));
    struct stat target{};
    const bool existing = ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
    std::string temporary = path + kTemporaryMark + std::string(kRandomLength, 'X');
    // O_CREAT | O_EXCL underneath: a link already at the name is never opened.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // Held until the rename is done, through a descriptor of its own, so that
    // the next write sees this one is still under way.
    const int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    bool ok = ::fchmod(fd, existing ? (target.st_mode & 07777) : (0666 & ~processUmask())) == 0;
    if (ok && existing) {
        // The owner too, where the process may give a file away (as root);
        // elsewhere the permission bits still hold.
        const int owned = ::fchown(fd, target.st_uid, target.st_gid);
        (void)owned;
    }
    ok = ok && writeContent(fd) && ::fsync(fd) == 0 && nameIsFile(temporary, fd);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());  // removes whatever is at the name, never what a link points to
    if (lock >= 0) ::close(lock);
    if (!ok) return false;
    syncFolder(folder);
    return true;
}

bool replaceFileWithContent(const std::string& path, const std::string& content) {
    return replaceFile(path, [&content](int fd) { return writeAllToFile(fd, content.data(), content.size()); });
}

} // namespace k3platform
