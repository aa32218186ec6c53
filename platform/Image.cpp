/*
 * Resolves an image name by trying added names first, then the fixed system names, then files in
 * the resource folder, so an added name hides the other two. The catalogue's functions and the
 * lookup share the added sizes and the folder under one mutex. Image files are not opened: one
 * that is found gets the size 32 by 32.
 */
#include "platform/Image.h"

#include "platform/Settings.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace k3platform {
namespace {
std::mutex g_mutex;
std::string g_folder;
// Built on first use, so it is ready even for calls during static initialisation. Callers hold
// g_mutex.
std::map<std::string, Size>& added() {
    static std::map<std::string, Size> m;
    return m;
}
bool isSystemImage(const std::string& name) {
    return name == "NSApp" || name == "NSApplicationIcon" || name == "NSCaution" || name == "NSInfo" ||
           name == "NSFolder" || name == "NSStopProgressTemplate";
}
} // namespace

void ImageCatalog::setResourceFolder(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    g_folder = folder;
}

std::string ImageCatalog::resourceFolder() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_folder.empty()) return g_folder;
    }
    const std::string bundle = settings().bundlePath;
    return bundle.empty() ? std::string() : bundle + "/Contents/Resources";
}

void ImageCatalog::add(const std::string& name, Size size) {
    std::lock_guard lock(g_mutex);
    added()[name] = size;
}

void ImageCatalog::remove(const std::string& name) {
    std::lock_guard lock(g_mutex);
    added().erase(name);
}

void ImageCatalog::reset() {
    std::lock_guard lock(g_mutex);
    added().clear();
    g_folder.clear();
}

std::optional<Image> Image::named(const std::string& name) {
    // The name becomes part of a path below, so one with a slash is refused to keep the search
    // inside the folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
    {
        // The lock must end with this block: resourceFolder() below takes the same non-recursive
        // mutex.
        std::lock_guard lock(g_mutex);
        auto it = added().find(name);
        if (it != added().end()) return Image{name, {}, it->second};
    }
    if (isSystemImage(name)) return Image{name, {}, {128, 128}};
    const std::string folder = ImageCatalog::resourceFolder();
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    // All extensions are tried under one prefix before the next, so a .jpg under the first wins
    // over a .png under the second. With ec, a file system error counts as no match instead of
    // throwing.
    for (const char* sub : {"", "images/"}) {
        for (const char* ext : {".png", ".pdf", ".tiff", ".icns", ".jpg"}) {
            const std::filesystem::path p = std::filesystem::path(folder) / (std::string(sub) + name + ext);
            if (std::filesystem::is_regular_file(p, ec)) return Image{name, p.string(), {32, 32}};
        }
    }
    return std::nullopt;
}

} // namespace k3platform
