#include "styles/StylesManagerFactory.h"

#include "styles/IniStylesManager.h"
#include "styles/StyleManagerHolder.h"

IStylesManager* StylesManagerFactory::getStylesManager(FileType type) {
    if (type != kFileTypeIni) return nullptr;
    IStylesManager* manager = new IniStylesManager();
    sStyleManagerHolder.m_styles.insert(manager);
    return manager;
}

void StylesManagerFactory::freeStyleManager(IStylesManager* manager) {
    sStyleManagerHolder.RemoveStyle(manager);
}
