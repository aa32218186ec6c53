/*
 * Carries out file-system work on paths: renaming, creating, deleting, copying, hiding, listing
 * and reading. No state is kept between calls; the operations look at the disk afresh and answer
 * with a bool, and several report failures through the optional logger. Small local checks decide
 * what lies at a path, and they differ on links. Copying builds on the others, clearing the
 * destination and making its parent folder before data moves. Both listings share one walker, and
 * text loading tries UTF-8 before UTF-16.
 */
#include "utils/FileOperations.h"

#include "platform/AtomicFile.h"
#include "platform/DiskImage.h"
#include "platform/FileFlags.h"
#include "platform/Settings.h"
#include "platform/Workspace.h"
#include "utils/BrennLog.h"
#include "utils/FilePathText.h"
#include "utils/StringUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace BrennUtils {
namespace FileUtils {
namespace {

constexpr const char* kComponent = "FileUtils";

IUtilsLogger* asLogger(void* logger) { return static_cast<IUtilsLogger*>(logger); }

bool isFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Like isFolder this follows links, so a dangling link counts as nothing; nothingAt uses lstat and
// sees the link itself.
bool somethingAt(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// Nothing at all, not even a dangling link.
bool nothingAt(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) != 0;
}

// The lead byte carries the top bits and each following byte six more: U+20AC gives E2, 82, AC.
// Surrogates are not rejected here, because utf16ToUtf8 has joined or refused them before the
// call.
void appendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// UTF-16 with an optional byte-order mark (big-endian without one) to UTF-8.
bool utf16ToUtf8(const std::string& bytes, std::string& out) {
    size_t i = 0;
    bool bigEndian = true;
    if (bytes.size() >= 2) {
        unsigned char b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            bigEndian = false;
            i = 2;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            i = 2;
        }
    }
    // An odd number of bytes cannot form whole 16-bit units. The check also keeps unit from
    // reading past the end at its second byte.
    if ((bytes.size() - i) % 2 != 0) return false;
    auto unit = [&bytes, bigEndian](size_t at) -> uint32_t {
        uint32_t a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    std::string text;
    while (i < bytes.size()) {
        uint32_t code = unit(i);
        i += 2;
        // A high surrogate needs a low one after it, and each gives ten bits. D83D DE00 becomes
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i >= bytes.size()) return false;
            uint32_t low = unit(i);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            i += 2;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        appendUtf8(code, text);
    }
    out = std::move(text);
    return true;
}

// Creates one folder level with the attributes asked for.
bool makeFolder(const std::string& path, bool setAttributes, bool haveOwner, uid_t owner, gid_t group) {
    // A folder that appeared meanwhile counts as success, but the return here leaves its mode and
    // owner alone. Anything else in the way, such as a file, is a failure.
    if (::mkdir(path.c_str(), setAttributes ? 0775 : 0777) != 0) return errno == EEXIST && isFolder(path);
    if (!setAttributes) return true;
    if (::chmod(path.c_str(), 0775) != 0) return false;  // the umask does not narrow it
    if (haveOwner && ::chown(path.c_str(), owner, group) != 0) return false;
    return true;
}

// Lists a folder's entries depth first, as the directory enumerator does.
void listFolder(const std::string& folder, bool recursive, const std::string* suffix,
                std::vector<std::string>& paths) {
    std::error_code error;
    // The walk does not descend through links to folders, so a link cannot make it loop. An error
    // ends it and keeps the paths gathered so far.
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        const fs::path& entry = walk->path();
        std::string relative = entry.lexically_relative(folder).string();
        std::error_code typeError;
        const bool folderEntry = !walk->is_symlink(typeError) && walk->is_directory(typeError);
        if (!recursive && folderEntry) {
            // Without this the next increment would step into the folder. A flat listing leaves
            // real folders out, while a recursive one lists them too.
            walk.disable_recursion_pending();
            continue;
        }
        // The strict size test asks for a character before the suffix: with ".txt", "a.txt"
        // matches and a top-level ".txt" does not. A folder that fails the test is still entered
        // in a recursive walk.
        if (suffix && !(relative.size() > suffix->size() &&
                        relative.compare(relative.size() - suffix->size(), suffix->size(), *suffix) == 0))
            continue;
        std::string full = folder;
        if (AppendPathText(full, relative)) paths.push_back(full);
    }
}

} // namespace

bool RenamePathToPath(const std::string& from, const std::string& to, bool, void* logger) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    // Saved at once, because the calls made for logging may change errno.
    int error = errno;
    brennLog(asLogger(logger), kLogError, kComponent,
             "Failed to rename Error code (%d:%s) the directory from %s to %s.", error, std::strerror(error),
             from.c_str(), to.c_str());
    return false;
}

bool CreateDirectoryAtPath(const std::string& path, bool shouldSetPermission, void* logger) {
    return CreateDirectoryAtPathEx(path, logger, shouldSetPermission);
}

bool CreateDirectoryAtPathEx(const std::string& path, void* logger, bool shouldSetPermission) {
    IUtilsLogger* own = asLogger(logger);
    bool haveOwner = false;
    uid_t owner = 0;
    gid_t group = 0;
    if (shouldSetPermission) {
        // Looked up before the first mkdir; afterwards the nearest existing ancestor could be a
        // folder made here, with the wrong owner to copy.
        const std::string ancestor = ExistentParentText(path);
        brennLog(own, kLogInfo, kComponent, " shouldSetPermission is true, parent folder found  =  %s ",
                 ancestor.c_str());
        struct stat st{};
        // An ancestor that is itself a link lends no owner: new folders then get mode 0775 but
        // keep the ownership mkdir gave them.
        if (::lstat(ancestor.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            brennLog(own, kLogInfo, kComponent, "shouldSetPermission is true,owner =%d,group =%d", int(st.st_uid),
                     int(st.st_gid));
            haveOwner = true;
            owner = st.st_uid;
            group = st.st_gid;
        }
    }
    bool created = !path.empty();
    if (created) {
        // Each level from the top, so that every folder created gets the attributes.
        for (size_t at = path.find('/', 1); created; at = path.find('/', at + 1)) {
            // For "/a/b" the levels are "/a" and then the whole path, once find gives npos. A
            // doubled "/" yields a level ending in "/", which is passed over. A failure leaves the
            // levels already made in place.
            const std::string level = path.substr(0, at);
            if (!level.empty() && level.back() != '/' && !isFolder(level))
                created = makeFolder(level, shouldSetPermission, haveOwner, owner, group);
            if (at == std::string::npos) break;
        }
    }
    if (!created)
        brennLog(own, kLogError, kComponent, "Failed to create directory at path ex %s ", path.c_str());
    return created;
}

// Removes a plain file as well as a folder. With recursive false, a folder that has entries is
// refused without a message.
bool DeleteDirectoryAtPath(const std::string& path, std::vector<std::string>&, bool recursive, bool, void* logger,
                           bool logSuccess) {
    if (path.empty()) return false;
    std::error_code error;
    // Listing follows a link to a folder, as the folder listing does.
    if (!recursive && fs::is_directory(path, error) && !fs::is_empty(path, error) && !error) return false;
    // remove_all reports no error for a missing path, so absence is turned into one here. A
    // dangling link is still there to lstat and gets removed.
    if (nothingAt(path)) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    } else {
        fs::remove_all(path, error);
    }
    if (error) {
        brennLog(asLogger(logger), kLogWarning, kComponent, "Failed to remove file. Error: %s",
                 error.message().c_str());
        return false;
    }
    if (logSuccess)
        brennLog(asLogger(logger), kLogInfo, kComponent, "Successfully deleted directory from path: %s. Recursive: %d",
                 path.c_str(), recursive ? 1 : 0);
    return true;
}

// A missing file counts as success. remove also takes an empty folder, which matters to the copy
// below when a folder stands at the destination.
bool DeleteFileAtPath(const std::string& path, bool, void*) {
    if (!somethingAt(path)) return true;
    return ::remove(path.c_str()) == 0;
}

bool CreateFileWithContentAtPath(const std::string& path, const std::string& content, void*) {
    return k3platform::replaceFileWithContent(path, content);
}

bool CopyFileFromSourceToDestination(const std::string& source, const std::string& destination, bool overwrite,
                                     bool, bool, void* logger) {
    IUtilsLogger* own = asLogger(logger);
    // Replacing a file: the copy is made beside it and moved over it, so the old
    // file stays intact when the copy fails.
    bool replaceFile = false;
    if (overwrite && somethingAt(source) && !isFolder(source)) {
        struct stat st{};
        // A link at the destination is replaced like a file. A folder there goes to the delete
        // branch, which succeeds only if the folder is empty.
        if (::lstat(destination.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            replaceFile = true;
        } else if (!DeleteFileAtPath(destination)) {
            brennLog(own, kLogError, kComponent, "Unable to delete destination file '%s'.", destination.c_str());
            return false;
        }
    }
    if (!destination.empty()) {
        std::string parent = destination;
        GetParentText(parent);
        CreateDirectoryAtPathEx(parent, nullptr, false);
    }
    std::error_code error;
    if (replaceFile) {
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        // The lambda moves the source in 64 KiB pieces; true means its end was reached, false that
        // the copy failed. The descriptor must stay open until replaceFile returns.
        const bool copied = in >= 0 && k3platform::replaceFile(destination, [in](int out) {
            char chunk[65536];
            for (;;) {
                const ssize_t n = ::read(in, chunk, sizeof chunk);
                if (n == 0) return true;
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 || !k3platform::writeAllToFile(out, chunk, size_t(n))) return false;
            }
        });
        if (in >= 0) ::close(in);
        if (!copied) error = std::make_error_code(std::errc::io_error);
    } else if (!nothingAt(destination)) {
        // Keeps fs::copy from merging a source folder into an existing one; a dangling link also
        // counts as occupying the destination.
        error = std::make_error_code(std::errc::file_exists);
    } else {
        fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    }
    if (error) {
        brennLog(own, kLogError, kComponent, "Error Failed to copy src file '%s' to dst file '%s'.", source.c_str(),
                 destination.c_str());
        return false;
    }
    return true;
}

bool utilCopySrcFolderToDstFolder(const std::string& source, const std::string& destination, bool) {
    const std::string tool = k3platform::settings().copyToolPath;
    if (!somethingAt(tool) || !isFolder(source)) return false;
    k3platform::ToolRun run = k3platform::runTool(tool, {"--noqtn", source, destination}, false);
    return run.started && run.exitStatus == 0;
}

bool SetMode(const std::string& path, int mode) { return ::chmod(path.c_str(), mode_t(mode)) == 0; }

namespace {
bool changeHiddenFlag(const std::string& path, bool hidden, void* logger) {
    if (!isFolder(path)) {
        brennLog(asLogger(logger), kLogWarning, kComponent, "Directory to open not present at location '%s'",
                 path.c_str());
        return false;
    }
    unsigned flags = 0;
    if (!k3platform::FileFlags::get(path, flags)) return false;
    // The flags read above are written back with only the hidden bit changed, so the others
    // survive.
    k3platform::FileFlags::set(path, hidden ? (flags | k3platform::kHiddenFlag) : (flags & ~k3platform::kHiddenFlag));
    return true;
}
} // namespace

bool HideDirectoryAtPath(const std::string& path, void* logger) { return changeHiddenFlag(path, true, logger); }

bool UnHideDirectoryAtPath(const std::string& path, void* logger) { return changeHiddenFlag(path, false, logger); }

bool OpenDirectoryAtPath(const std::string& path, void* logger) {
    if (!isFolder(path)) {
        brennLog(asLogger(logger), kLogWarning, kComponent, "Directory to open not present at location '%s'",
                 path.c_str());
        return false;
    }
    k3platform::Workspace::openFile(path);
    return true;
}

bool FlushFileBuffers(const std::string&) { return true; }

// Found paths are added after what the vector already holds. The result is true even when the
// folder cannot be opened, so no new paths does not prove an empty folder.
bool GetFilePathsAtPath(const std::string& folder, std::vector<std::string>& paths, bool recursive, void*) {
    listFolder(folder, recursive, nullptr, paths);
    return true;
}

bool GetFilePathsWithExtensionAtPath(const std::string& folder, const std::string& extension,
                                     std::vector<std::string>& paths, bool recursive, void*) {
    // Both "txt" and ".txt" become ".txt"; an empty extension becomes ".".
    const std::string suffix = extension.rfind(".", 0) == 0 ? extension : "." + extension;
    listFolder(folder, recursive, &suffix, paths);
    return true;
}

bool LoadContentOfFileAtPath(const std::string& path, std::string& text, void*) {
    if (!somethingAt(path) || isFolder(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    // Valid UTF-8 is kept byte for byte. A UTF-16 mark contains FF, which UTF-8 never uses, so
    // marked text goes on to the conversion. The output changes only on success.
    if (StringUtils::IsValidUTF8(bytes)) {
        text = std::move(bytes);
        return true;
    }
    return utf16ToUtf8(bytes, text);
}

// Reads raw bytes from the start of the file, up to maxBytes. Unlike the text overload it empties
// the output first, so a failure leaves no old data.
bool LoadContentOfFileAtPath(const std::string& path, unsigned long maxBytes, std::vector<char>& bytes, void*) {
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The size is 64-bit, so large files are neither cut nor reported empty.
    const unsigned long long size = st.st_size > 0 ? static_cast<unsigned long long>(st.st_size) : 0;
    const size_t wanted = size_t(std::min<unsigned long long>(size, maxBytes));
    bytes.assign(wanted, 0);
    size_t done = 0;
    while (done < wanted) {
        ssize_t n = ::read(fd, bytes.data() + done, wanted - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both stop the loop, and the bytes read so far are the
        // result.
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    bytes.resize(done);  // a file that shrank meanwhile gives what it holds
    return true;
}

} // namespace FileUtils
} // namespace BrennUtils
