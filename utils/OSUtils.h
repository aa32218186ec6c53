// The running operating system's version, word size and display name. The
// version is the platform's setting (systemVersion), so the branches for older
// and newer systems run as they would on a machine of that version.
#pragma once

#include <cstdint>
#include <string>

namespace BrennUtils {
namespace OSUtils {

struct OSVersion {
    int64_t majorVersion = 0;
    int64_t minorVersion = 0;
    int64_t patchVersion = 0;
};

enum OSBitness { k32Bit = 32, k64Bit = 64 };

// False, with out untouched, when the system cannot tell its version.
bool GetCurrentOSVersion(OSVersion& out);
bool GetCurrentOSBitness(OSBitness& out);
// Up to three non-empty pieces between dots, each read as a decimal number
// (leading blanks and a sign allowed, stopping at the first non-digit); 0 for
// a missing piece. Always true.
bool GetOSVersionFromOSVersionString(const std::string& text, OSVersion& out);
// "Mac OS 10.11.6"; always true.
bool GetCurrentOSName(const OSVersion& version, std::string& out);

} // namespace OSUtils
} // namespace BrennUtils
