/*
 * Builds the settings from their defaults overlaid with environment variables and keeps them in
 * one static object. Callers share that object by reference; resetSettings() assigns into it, so
 * references stay valid but earlier changes are lost.
 */
#include "platform/Settings.h"

#include <cstdlib>

namespace k3platform {
namespace {
PlatformSettings fromEnvironment() {
    PlatformSettings s;
    if (const char* home = std::getenv("HOME")) s.homeFolder = home;
    if (const char* v = std::getenv("K3_SYSTEM_ROOT")) s.systemRoot = v;
    // Read after HOME, so K3_HOME wins when both are set.
    if (const char* v = std::getenv("K3_HOME")) s.homeFolder = v;
    if (const char* v = std::getenv("K3_SYSTEM_VERSION")) s.systemVersion = v;
    if (const char* v = std::getenv("K3_BUNDLE_PATH")) s.bundlePath = v;
    // Only the exact text "1" turns this on; "true" gives false.
    if (const char* v = std::getenv("K3_OPEN_URLS")) s.openUrlsForReal = std::string(v) == "1";
    if (const char* v = std::getenv("K3_DISK_IMAGE_TOOL")) s.diskImageToolPath = v;
    if (const char* v = std::getenv("K3_COPY_TOOL")) s.copyToolPath = v;
    if (const char* v = std::getenv("K3_CONSOLE_USER")) s.consoleUser = v;
    if (const char* v = std::getenv("K3_MAIN_EXECUTABLE")) s.mainExecutable = v;
    return s;
}
} // namespace

PlatformSettings& settings() {
    static PlatformSettings s = fromEnvironment();
    return s;
}

void resetSettings() { settings() = fromEnvironment(); }

} // namespace k3platform
