/*
 * Owns the registered managers through a set of raw pointers; each is erased before its delete, so
 * RemoveAllStyles ends once the set is empty.
 */
#include "styles/StyleManagerHolder.h"

StyleManagerHolder sStyleManagerHolder;

StyleManagerHolder::~StyleManagerHolder() { RemoveAllStyles(); }

void StyleManagerHolder::AddStyle(IStylesManager* manager) { m_styles.insert(manager); }

void StyleManagerHolder::RemoveStyle(IStylesManager* manager) {
    m_styles.erase(manager);
    delete manager;
}

void StyleManagerHolder::RemoveAllStyles() {
    while (!m_styles.empty()) RemoveStyle(*m_styles.begin());
}
