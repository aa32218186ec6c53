#include "platform/Workspace.h"

#include "platform/Process.h"
#include "platform/Settings.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace k3platform {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_opened;

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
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
        std::lock_guard<std::mutex> lock(g_mutex);
        g_opened.push_back(target);
    }
    if (!settings().openUrlsForReal) return true;
    const std::string opener = findOnPath("xdg-open");
    if (opener.empty()) return false;
    SpawnOptions options;
    options.newSession = true;
    options.discardOutput = true;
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

std::vector<std::string> Workspace::openedURLs() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_opened;
}

void Workspace::reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_opened.clear();
}

} // namespace k3platform
