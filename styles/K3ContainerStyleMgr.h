// The application's one style sheet: "Styles.ini" from the module bundle's
// resources, with its locale overlay and "StyleCustomization.xml".
#pragma once

#include "styles/IStylesManager.h"

class K3ContainerStyleMgr {
public:
    static K3ContainerStyleMgr* GetInstance();

    // The loaded style sheet; loads it on first use, null when it cannot be
    // loaded (the next call tries again).
    IStylesManager* getStyleManager();

    ~K3ContainerStyleMgr();

private:
    K3ContainerStyleMgr();
    K3ContainerStyleMgr(const K3ContainerStyleMgr&) = delete;
    K3ContainerStyleMgr& operator=(const K3ContainerStyleMgr&) = delete;

    static K3ContainerStyleMgr* _instance;
    IStylesManager* m_styleManager = nullptr;  // owned by sStyleManagerHolder
};
