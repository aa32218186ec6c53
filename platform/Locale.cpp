/*
 * Derives languages and the current locale from environment variables, read afresh on each call.
 * Both lookups strip names through the same helper but treat the C locale differently: the
 * language list skips it and goes on, the identifier search stops there.
 */
#include "platform/Locale.h"

#include <algorithm>
#include <cstdlib>

namespace k3platform {
namespace {

std::string bareLocaleName(std::string name) {
    // Cutting comes before the comparison, so "C.UTF-8" counts as "C" too.
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    return name;
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> raw;
    const std::string list = variable("LANGUAGE");
    // For "de:fr" start goes 0, 3, 6 and the loop ends past size 5. An empty list gives one empty
    // entry, dropped below.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t colon = std::min(list.find(':', start), list.size());
        raw.push_back(list.substr(start, colon - start));
        start = colon + 1;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) raw.push_back(variable(name));

    std::vector<std::string> languages;
    for (const std::string& entry : raw) {
        const std::string name = bareLocaleName(entry);
        if (!name.empty() && std::find(languages.begin(), languages.end(), name) == languages.end())
            languages.push_back(name);
    }
    return languages;
}

std::string currentLocaleIdentifier() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const std::string value = variable(name);
        // An empty variable counts as unset.
        if (value.empty()) continue;
        const std::string bare = bareLocaleName(value);
        return bare.empty() ? "en_US_POSIX" : bare;
    }
    return "en_US_POSIX";
}

} // namespace k3platform
