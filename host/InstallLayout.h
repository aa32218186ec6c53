// Where the host's files lie. An installed host finds them beside its own
// executable:
//     <prefix>/bin/k3host
//     <prefix>/lib/k3containerUI/libk3platform.so
//     <prefix>/lib/k3containerUI/k3containerUI.bundle      the module
//     <prefix>/lib/k3containerUI/services/                 "Orbel Desktop Service", "OrbelIPCBroker"
// A host that runs from the build tree (its executable lies in the build
// folder, as k3host and the test programs do) uses the build tree's files.
#pragma once

#include <string>

namespace k3host {

class InstallLayout {
public:
    // The running program's folder (from /proc/self/exe); empty when unknown.
    static std::string executableFolder();
    // Whether that folder is the build folder this host was built in.
    static bool runsFromBuildTree();

    // For a program in <prefix>/bin: <prefix>/lib/k3containerUI.
    static std::string libraryFolder(const std::string& executableFolder);
    // The module bundle and the service stand-ins' folder, for the running program.
    static std::string bundleFolder();
    static std::string servicesFolder();
};

} // namespace k3host
