// Makes the bundle's fonts (Resources/fonts/*.otf) usable by this process.
#pragma once

#include "core/Log.h"

class FontManager {
public:
    FontManager() = default;
    ~FontManager();  // unregisters the fonts
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // Both return 0; registration errors are ignored.
    int registerProcessFonts();
    int removeProcessFonts();
};

extern "C" {
// Exported: made by applyResourcesToProcess, null otherwise.
extern K3_EXPORT FontManager* fontManager;
}
