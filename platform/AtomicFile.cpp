#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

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
    struct stat target{};
    const bool existing = ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
    std::string temporary = path + ".XXXXXX";
    // O_CREAT | O_EXCL underneath: a link already at the name is never opened.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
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
    if (!ok) {
        ::unlink(temporary.c_str());  // removes whatever is at the name, never what a link points to
        return false;
    }
    syncFolder(folderOf(path));
    return true;
}

bool replaceFileWithContent(const std::string& path, const std::string& content) {
    return replaceFile(path, [&content](int fd) { return writeAllToFile(fd, content.data(), content.size()); });
}

} // namespace k3platform
