/*
 * Keeps flags in a mutex-guarded map keyed by the resolved path, so a link and its target share
 * one entry.
 */
#include "platform/FileFlags.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

namespace k3platform {
namespace {

std::mutex g_mutex;
std::map<std::string, unsigned> g_flags;

// Flags belong to the file, not to one spelling of its path.
bool key(const std::string& path, std::string& out) {
    char resolved[PATH_MAX];
    // realpath fails when nothing exists there, which is how get and set detect a missing file.
    if (!::realpath(path.c_str(), resolved)) return false;
    out = resolved;
    return true;
}

} // namespace

bool FileFlags::get(const std::string& path, unsigned& flags) {
    std::string k;
    if (!key(path, k)) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = g_flags.find(k);
    // A file never given flags reads as 0; the lookup adds no entry.
    flags = found == g_flags.end() ? 0u : found->second;
    return true;
}

bool FileFlags::set(const std::string& path, unsigned flags) {
    std::string k;
    if (!key(path, k)) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_flags[k] = flags;
    return true;
}

void FileFlags::reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_flags.clear();
}

} // namespace k3platform
