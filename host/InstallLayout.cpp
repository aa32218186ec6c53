/*
 * Derives the bundle and service folders from the place of the running executable, not from the
 * working directory. Each lookup first asks whether the program runs from the build folder, if the
 * build defined one, and otherwise applies a path relative to bin.
 */
#include "host/InstallLayout.h"

#include <filesystem>

namespace fs = std::filesystem;

#ifndef K3_INSTALLED_BUNDLE_FROM_BIN
#define K3_INSTALLED_BUNDLE_FROM_BIN "../lib/k3containerUI/k3containerUI.bundle"
#endif
#ifndef K3_INSTALLED_SERVICES_FROM_BIN
#define K3_INSTALLED_SERVICES_FROM_BIN "../libexec/k3containerUI"
#endif

namespace k3host {
namespace {
// Compares the folders on disk, so symlinks and different spellings still match. A failed
// comparison, such as for a missing folder, counts as different instead of throwing.
bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec);
}

std::string besideExecutable(const char* relative) {
    // Resolves ".." by text alone: "/usr/bin" and "../libexec/k3containerUI" give
    // "/usr/libexec/k3containerUI", whether or not it exists.
    return (fs::path(InstallLayout::executableFolder()) / relative).lexically_normal().string();
}
} // namespace

std::string InstallLayout::executableFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

bool InstallLayout::runsFromBuildTree() {
#ifdef K3_BINARY_DIR
    return sameFolder(executableFolder(), K3_BINARY_DIR);
#else
    return false;
#endif
}

std::string InstallLayout::bundleFolder() {
#ifdef K3_BUNDLE_DIR
    if (runsFromBuildTree()) return K3_BUNDLE_DIR;
#endif
    return besideExecutable(K3_INSTALLED_BUNDLE_FROM_BIN);
}

std::string InstallLayout::servicesFolder() {
#ifdef K3_BINARY_DIR
    if (runsFromBuildTree()) return K3_BINARY_DIR;
#endif
    return besideExecutable(K3_INSTALLED_SERVICES_FROM_BIN);
}

} // namespace k3host
