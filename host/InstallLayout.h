// Where the host's files lie. An installed host finds them from its own
// executable's folder, as the install rules lay them out:
//     <prefix>/bin/k3host
//     <libdir>/k3containerUI/libk3platform.so
//     <libdir>/k3containerUI/k3containerUI.bundle   the module
//     <libexecdir>/k3containerUI/                  "Orbel Desktop Service", "OrbelIPCBroker"
// (K3_INSTALLED_BUNDLE_FROM_BIN and K3_INSTALLED_SERVICES_FROM_BIN hold the
// last two relative to bin/). A host that runs from the build tree (its
// executable lies in the build folder, as k3host and the test programs do)
// uses the build tree's files.
#pragma once

#include <string>

namespace k3host {

class InstallLayout {
public:
    // The running program's folder (from /proc/self/exe); empty when unknown.
    static std::string executableFolder();
    // Whether that folder is the build folder this host was built in.
    static bool runsFromBuildTree();

    // The module bundle and the service stand-ins' folder, for the running program.
    static std::string bundleFolder();
    static std::string servicesFolder();
};

} // namespace k3host
