/*
 * Answers questions about the running system from two sources: uname for the machine name and
 * OSUtils for the version. A version text is split at its dots and compared number by number, so
 * 10.9 ranks below 10.10, which a plain text comparison would get wrong. The yes-or-no check skips
 * the text and compares the numbers directly.
 */
#include "window/RQProcessInfoAdditions.h"

#include "utils/OSUtils.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace RQProcessInfoAdditions {
namespace {

// Empty pieces are kept: "10..4" gives "10", "" and "4", and a trailing dot adds a last empty
// piece. intValue reads such a piece as 0.
std::vector<std::string> components(const std::string& text) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// As an integer value of text would read it: leading digits, 0 for none.
int intValue(const std::string& text) { return std::atoi(text.c_str()); }

} // namespace

std::string cpuType() {
    struct utsname name {};
    if (uname(&name) != 0 || name.machine[0] == '\0') return "Unknown";
    return name.machine;
}

std::string systemVersion() {
    BrennUtils::OSUtils::OSVersion v;
    BrennUtils::OSUtils::GetCurrentOSVersion(v);
    // Three ints of at most 11 characters, two dots and the terminator need 36 bytes, so the text
    // is not cut off.
    char text[96];
    std::snprintf(text, sizeof text, "%i.%i.%i", static_cast<int>(v.majorVersion), static_cast<int>(v.minorVersion),
                  static_cast<int>(v.patchVersion));
    return text;
}

int compareWithSystemVersion(const std::string& version) {
    const std::vector<std::string> system = components(systemVersion());
    const std::vector<std::string> given = components(version);
    for (size_t i = 0; i < given.size(); ++i) {
        const int mine = intValue(given[i]);
        // Where version has more components than the system text, the system counts as 0 there.
        // With the system at 10.15.7, "10.16" gives -1, "10.14.9" gives 1 and "10.15" gives 0.
        const int theirs = i < system.size() ? intValue(system[i]) : 0;
        if (mine > theirs) return -1;
        if (mine < theirs) return 1;
    }
    return 0;
}

bool systemIsAtLeast(long major, long minor) {
    BrennUtils::OSUtils::OSVersion v;
    if (!BrennUtils::OSUtils::GetCurrentOSVersion(v)) return false;
    return std::pair<int64_t, int64_t>(v.majorVersion, v.minorVersion) >= std::pair<int64_t, int64_t>(major, minor);
}

} // namespace RQProcessInfoAdditions
