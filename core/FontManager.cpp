#include "core/FontManager.h"

#include "core/ModuleBundle.h"
#include "platform/Fonts.h"

namespace {
std::vector<std::string> bundleFonts() { return ModuleBundle().resourcesOfType("otf", "fonts"); }
} // namespace

FontManager::~FontManager() {
    // Finding the bundle's fonts allocates; short of memory they stay
    // registered rather than the process ending here.
    try {
        removeProcessFonts();
    } catch (...) {
    }
}

int FontManager::registerProcessFonts() {
    std::vector<std::string> files = bundleFonts();
    if (!files.empty()) {
        k3platform::fonts::registerForProcess(files);
    }
    return 0;
}

int FontManager::removeProcessFonts() {
    std::vector<std::string> files = bundleFonts();
    if (!files.empty()) {
        k3platform::fonts::unregisterForProcess(files);
    }
    return 0;
}
