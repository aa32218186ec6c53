// What the window controller asks of the running system: its version as
// "major.minor.patch" (the platform's system-version setting) and a comparison
// of a version text with it.
#pragma once

#include <string>

namespace RQProcessInfoAdditions {

// The local architecture's name, "Unknown" when it cannot be told.
std::string cpuType();
// "%i.%i.%i" of the running system's version.
std::string systemVersion();
// Compares the components of version, in order, with the system's at the same
// index: -1 at the first one that is greater than the system's, 1 at the first
// one that is smaller, 0 when all are equal or version has none. Components of
// the system beyond those of version are not compared.
int compareWithSystemVersion(const std::string& version);
// Whether the system is that version or later, comparing (major, minor) as a
// pair: 11.0 is later than 10.10. False when the system cannot tell.
bool systemIsAtLeast(long major, long minor);

} // namespace RQProcessInfoAdditions
