// File flags (the hidden flag of the file browser). Linux has no such flag, so
// the platform keeps them per path in memory; tests read them back.
#pragma once

#include <string>

namespace k3platform {

constexpr unsigned kHiddenFlag = 0x8000;  // UF_HIDDEN

class FileFlags {
public:
    // The flags of an existing path; false when nothing exists there.
    static bool get(const std::string& path, unsigned& flags);
    // Replaces the flags of an existing path; false when nothing exists there.
    static bool set(const std::string& path, unsigned flags);
    static void reset();
};

} // namespace k3platform
