// One place that configures the platform stand-in. Tests move the folders into a
// temporary root; the host reads overrides from the environment (K3_SYSTEM_ROOT,
// K3_HOME, K3_SYSTEM_VERSION, K3_OPEN_URLS, K3_BUNDLE_PATH,
// K3_DISK_IMAGE_TOOL, K3_COPY_TOOL, K3_CONSOLE_USER, K3_MAIN_EXECUTABLE).
#pragma once

#include <string>

namespace k3platform {

struct PlatformSettings {
    std::string systemRoot = "/";       // root of the all-users folders
    std::string homeFolder;             // $HOME unless moved
    std::string systemVersion = "10.15.7";  // the OS version the module compares against
    std::string bundlePath;             // empty: found from the module's own address
    bool openUrlsForReal = false;       // false: URL and document opens are only recorded
    std::string diskImageToolPath = "/usr/bin/hdiutil";  // the disk-image tool (tests give a fake)
    std::string copyToolPath = "/usr/bin/ditto";         // the folder-merging copy tool
    // The user at the console: empty means the user of the process; "loginwindow"
    // means nobody is logged in; any other name is looked up in the user database.
    std::string consoleUser;
    // The executable of the main bundle (the host application); empty: this process's.
    std::string mainExecutable;
};

// The process-wide settings; first use reads the environment.
PlatformSettings& settings();
// Back to the defaults plus the environment (tests call it in TearDown).
void resetSettings();

} // namespace k3platform
