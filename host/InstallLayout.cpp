#include "host/InstallLayout.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace k3host {
namespace {
bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec);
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

std::string InstallLayout::libraryFolder(const std::string& executableFolder) {
    return (fs::path(executableFolder).parent_path() / "lib" / "k3containerUI").string();
}

std::string InstallLayout::bundleFolder() {
#ifdef K3_BUNDLE_DIR
    if (runsFromBuildTree()) return K3_BUNDLE_DIR;
#endif
    return libraryFolder(executableFolder()) + "/k3containerUI.bundle";
}

std::string InstallLayout::servicesFolder() {
#ifdef K3_BINARY_DIR
    if (runsFromBuildTree()) return K3_BINARY_DIR;
#endif
    return libraryFolder(executableFolder()) + "/services";
}

} // namespace k3host
