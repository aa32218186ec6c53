/*
 * Turns a dotted version text, normally the platform's systemVersion setting, into three numbers
 * and those back into a display name, and tells a 32-bit machine from a 64-bit one by the machine
 * name that uname reports.
 */
#include "utils/OSUtils.h"

#include "platform/Settings.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace BrennUtils {
namespace OSUtils {

bool GetCurrentOSVersion(OSVersion& out) {
    const std::string version = k3platform::settings().systemVersion;
    if (version.empty()) return false;
    return GetOSVersionFromOSVersionString(version, out);
}

bool GetCurrentOSBitness(OSBitness& out) {
    utsname name{};
    if (::uname(&name) != 0) return false;
    out = std::string(name.machine) == "i386" ? k32Bit : k64Bit;
    return true;
}

bool GetOSVersionFromOSVersionString(const std::string& text, OSVersion& out) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size() && pieces.size() < 3) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) dot = text.size();
        if (dot > start) pieces.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    // strtoll clamps where atol would overflow.
    auto number = [&pieces](size_t i) -> int64_t {
        return i < pieces.size() ? static_cast<int64_t>(std::strtoll(pieces[i].c_str(), nullptr, 10)) : 0;
    };
    out.majorVersion = number(0);
    out.minorVersion = number(1);
    out.patchVersion = number(2);
    return true;
}

bool GetCurrentOSName(const OSVersion& version, std::string& out) {
    char text[96];
    std::snprintf(text, sizeof text, "Mac OS %ld.%ld.%ld", long(version.majorVersion),
                  long(version.minorVersion), long(version.patchVersion));
    out = text;
    return true;
}

} // namespace OSUtils
} // namespace BrennUtils
