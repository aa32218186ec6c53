// Interim text helpers of the style engine, until the shared string and file
// helpers are available.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace styleText {

inline std::string trim(const std::string& text, const std::string& set) {
    size_t first = text.find_first_not_of(set);
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

inline int split(std::vector<std::string>& out, const std::string& text, const std::string& delimiter) {
    out.clear();
    if (text.empty()) return 0;
    size_t from = 0;
    for (;;) {
        size_t at = text.find(delimiter, from);
        if (at == std::string::npos) {
            out.push_back(text.substr(from));
            break;
        }
        out.push_back(text.substr(from, at - from));
        from = at + delimiter.size();
    }
    return static_cast<int>(out.size());
}

inline std::string combine(const std::vector<std::string>& pieces, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += separator;
        out += pieces[i];
    }
    return out;
}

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
