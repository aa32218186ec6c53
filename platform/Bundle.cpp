/*
 * Finds a bundle folder from a code address and reads its resources and Info.plist. The object
 * holds just a path, and an empty path means there is no bundle, so the lookups return empty
 * results for it. Folder listings and plist values are read from disk again on each call.
 */
#include "platform/Bundle.h"

#include "platform/DirectoryStream.h"
#include "platform/Settings.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <plist/plist.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace fs = std::filesystem;

namespace k3platform {

Bundle Bundle::containing(const void* address) {
    if (!settings().bundlePath.empty()) {
        return Bundle(settings().bundlePath);
    }
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) {
        return Bundle();
    }
    std::error_code error;
    // The loader may report a relative name, which is resolved against the current directory.
    // Normalizing folds "." and ".." by text alone, so the folder names compared below are real
    // names and symbolic links stay unresolved.
    fs::path file = fs::absolute(info.dli_fname, error).lexically_normal();
    if (error) {
        return Bundle();
    }
    fs::path folder = file.parent_path();
    // For example, /a/K.bundle/Contents/MacOS/K gives /a/K.bundle, while /a/lib/K.so gives /a/lib.
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents") {
        return Bundle(folder.parent_path().parent_path().string());
    }
    return Bundle(folder.string());
}

Bundle::Bundle(std::string path) : m_path(std::move(path)) {}

std::string Bundle::resourcesPath() const {
    return isValid() ? (fs::path(m_path) / "Contents" / "Resources").string() : std::string();
}

std::vector<std::string> Bundle::resourcesOfType(const std::string& type,
                                                 const std::string& folder) const {
    std::vector<std::string> files;
    if (!isValid()) {
        return files;
    }
    const fs::path dir = fs::path(resourcesPath()) / folder;
    const std::string suffix = "." + type;
    // Read with the C library: std::filesystem's iterator ends the process when
    // an allocation fails inside its constructor, and this runs in destructors.
    const DirectoryStream stream = openDirectory(dir.c_str());
    if (!stream) {
        return files;
    }
    while (const dirent* entry = ::readdir(stream.get())) {
        const fs::path path = dir / entry->d_name;
        struct stat status {};
        // extension() starts at the last dot, so a type that itself contains a dot never matches.
        // stat() follows symbolic links, so a link to a regular file is listed too.
        if (path.extension() == suffix && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            files.push_back(path.string());
        }
    }
    // readdir() returns entries in no particular order; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::string Bundle::infoValue(const std::string& key) const {
    if (!isValid()) {
        return "";
    }
    std::ifstream in(fs::path(m_path) / "Contents" / "Info.plist", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty. The upper bound keeps the 32-bit cast below
    // from cutting the length short.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) {
        return "";
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) {
        return "";
    }
    std::string value;
    if (plist_get_node_type(root) == PLIST_DICT) {
        plist_t item = plist_dict_get_item(root, key.c_str());
        if (item && plist_get_node_type(item) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(item, &text);
            if (text) {
                value = text;
                // The string is a copy that the caller must free; item belongs to root and goes
                // with plist_free().
                free(text);
            }
        }
    }
    plist_free(root);
    return value;
}

} // namespace k3platform
