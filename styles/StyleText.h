// Interim file helper of the style engine, until the shared one is available.
#pragma once

#include <filesystem>
#include <string>

namespace styleText {

inline bool pathExists(const std::string& path, bool& isDirectory) {
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    isDirectory = std::filesystem::is_directory(status);
    return std::filesystem::exists(status);
}

} // namespace styleText
