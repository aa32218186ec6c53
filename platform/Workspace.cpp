/*
 * Opens URLs and files through the desktop's xdg-open, and remembers what was opened and which
 * icon was set for a path. Files are turned into file URLs first, so both kinds of target take the
 * same route: recorded, then launched only if the settings ask for it. The record and the icon
 * table live in process memory behind one mutex, until reset empties them.
 */
#include "platform/Workspace.h"

#include "platform/Process.h"
#include "platform/Settings.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace k3platform {
namespace {

// Guards both g_opened and g_icons.
std::mutex g_mutex;
std::vector<std::string> g_opened;
std::map<std::string, std::string> g_icons;  // normalised path -> image

// Gives different spellings of a path one key: "/tmp/x/../y/" and "/tmp/y" both become "/tmp/y".
// This works on the text alone, so symbolic links are not followed; if no absolute path can be
// made, the path is used as given.
std::string normalised(const std::string& path) {
    std::error_code error;
    auto full = std::filesystem::absolute(path, error);
    std::string out = error ? path : full.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        // Empty entries in PATH are skipped, so the current folder is not searched on their
        // account.
        if (!folder.empty()) {
            std::string candidate = folder + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool open(const std::string& target) {
    {
        // Held only for the record, so the lock is free again before the search and the launch.
        // The target stays recorded even if the launch fails.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_opened.push_back(target);
    }
    // With real opening switched off, recording the target counts as success.
    if (!settings().openUrlsForReal) return true;
    const std::string opener = findOnPath("xdg-open");
    if (opener.empty()) return false;
    SpawnOptions options;
    options.newSession = true;
    options.discardOutput = true;
    // True means that the opener started, not that it managed to show the target.
    return spawnProcess(opener, {target}, options).started;
}

} // namespace

bool Workspace::openURL(const std::string& url) { return open(url); }

bool Workspace::openFile(const std::string& path) { return open(fileURL(path)); }

std::string Workspace::fileURL(const std::string& path) {
    std::string absolute = path;
    std::error_code error;
    auto full = std::filesystem::absolute(path, error);
    if (!error) absolute = full.lexically_normal().string();
    static const char* kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : absolute) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string Workspace::pathFromFileURL(const std::string& url) {
    static const std::string kScheme = "file://";
    if (url.compare(0, kScheme.size(), kScheme) != 0) return {};
    std::string path;
    for (size_t i = kScheme.size(); i < url.size(); ++i) {
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        // A cut or non-hexadecimal escape rejects the whole URL, so no half-decoded path is
        // returned.
        if (i + 2 >= url.size() || hexValue(url[i + 1]) < 0 || hexValue(url[i + 2]) < 0) return {};
        path += char(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2]));
        i += 2;
    }
    return path.empty() || path[0] != '/' ? std::string() : path;
}

bool Workspace::setIconForFile(const std::string& imagePath, const std::string& path) {
    std::error_code error;
    // The path must exist when the icon is set; the error-code form reports a failed check as
    // false instead of throwing.
    if (!std::filesystem::exists(path, error)) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The same normalising is used in iconForFile, so any spelling that gives the same key finds
    // the icon. Setting it again replaces the earlier image.
    g_icons[normalised(path)] = imagePath;
    return true;
}

std::string Workspace::iconForFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_icons.find(normalised(path));
    return it == g_icons.end() ? std::string() : it->second;
}

std::vector<std::string> Workspace::openedURLs() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_opened;
}

void Workspace::reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_opened.clear();
    g_icons.clear();
}

} // namespace k3platform
