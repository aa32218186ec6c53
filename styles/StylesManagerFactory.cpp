/*
 * Creates managers for the one known format; the unique_ptr keeps a new manager owned until its
 * insertion into the set, which may throw, has succeeded.
 */
#include "styles/StylesManagerFactory.h"

#include "styles/IniStylesManager.h"
#include "styles/StyleManagerHolder.h"

#include <memory>

IStylesManager* StylesManagerFactory::getStylesManager(FileType type) {
    if (type != kFileTypeIni) return nullptr;
    auto manager = std::make_unique<IniStylesManager>();
    sStyleManagerHolder.m_styles.insert(manager.get());
    return manager.release();
}

void StylesManagerFactory::freeStyleManager(IStylesManager* manager) {
    sStyleManagerHolder.RemoveStyle(manager);
}
