// The process-wide registry that owns every style manager.
#pragma once

#include "styles/IStylesManager.h"

#include <set>

class StyleManagerHolder {
public:
    StyleManagerHolder() = default;
    ~StyleManagerHolder();
    StyleManagerHolder(const StyleManagerHolder&) = delete;
    StyleManagerHolder& operator=(const StyleManagerHolder&) = delete;

    void AddStyle(IStylesManager* manager);
    // Unregisters and deletes the manager (also one that was not registered).
    void RemoveStyle(IStylesManager* manager);
    void RemoveAllStyles();

    size_t size() const { return m_styles.size(); }
    bool contains(IStylesManager* manager) const { return m_styles.count(manager) != 0; }

private:
    friend class StylesManagerFactory;
    std::set<IStylesManager*> m_styles;
};

extern StyleManagerHolder sStyleManagerHolder;
