// Interim file and locale helpers of the style engine, until the shared ones
// are available.
#pragma once

#include <filesystem>
#include <string>

namespace styleText {

inline bool osLocale(std::string& out) {
    out = "en_US";
    return true;
}

inline bool pathExists(const std::string& path, bool& isDirectory) {
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    isDirectory = std::filesystem::is_directory(status);
    return std::filesystem::exists(status);
}

} // namespace styleText
