// Creates style managers by format and registers them in sStyleManagerHolder.
#pragma once

#include "styles/IStylesManager.h"

enum FileType { kFileTypeIni = 0 };

class StylesManagerFactory {
public:
    // A new registered manager for the format; null for an unknown format.
    static IStylesManager* getStylesManager(FileType type);
    // Unregisters and deletes the manager.
    static void freeStyleManager(IStylesManager* manager);
};
