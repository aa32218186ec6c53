// Path-text steps the file operations share (appending a component, the
// parent, the nearest existing ancestor, standardising).
#pragma once

#include <libgen.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace BrennUtils {
namespace FileUtils {

// Appends with exactly one "/" between; false (path untouched) when either is empty.
inline bool AppendPathText(std::string& path, const std::string& component) {
    if (path.empty() || component.empty()) return false;
    size_t skip = component.find_first_not_of('/');
    std::string rest = skip == std::string::npos ? std::string() : component.substr(skip);
    if (path.back() != '/') path += '/';
    path += rest;
    return true;
}

// POSIX dirname; false for an empty path.
inline bool GetParentText(std::string& path) {
    if (path.empty()) return false;
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    path = ::dirname(copy.data());
    return true;
}

// The path itself when something exists there, else its nearest existing ancestor.
inline std::string ExistentParentText(std::string path) {
    struct stat st{};
    while (::stat(path.c_str(), &st) != 0) {
        std::string parent = path;
        if (!GetParentText(parent) || parent == path) break;
        path = parent;
    }
    return path;
}

// Standardises a path: "~" expanded, "." and doubled "/" removed, ".." resolved
// in an absolute path, a trailing "/" removed.
inline std::string StandardisedPathText(const std::string& path) {
    std::string text = path;
    if (!text.empty() && text[0] == '~' && (text.size() == 1 || text[1] == '/')) {
        const char* home = std::getenv("HOME");
        if (home) text = std::string(home) + text.substr(1);
    }
    if (text.empty()) return text;
    std::string normal = text[0] == '/' ? std::filesystem::path(text).lexically_normal().string() : text;
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

} // namespace FileUtils
} // namespace BrennUtils
