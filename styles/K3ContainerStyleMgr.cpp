/*
 * Loads the bundle's style sheet on first request and then hands out the same manager each time.
 * Only a successful load is remembered, so a missing bundle or an unreadable sheet is tried again
 * on the next call.
 */
#include "styles/K3ContainerStyleMgr.h"

#include "core/Log.h"
#include "core/ModuleBundle.h"
#include "styles/StylesManagerFactory.h"

#include <memory>

K3ContainerStyleMgr* K3ContainerStyleMgr::_instance = nullptr;

K3ContainerStyleMgr::K3ContainerStyleMgr() {}

K3ContainerStyleMgr::~K3ContainerStyleMgr() {
    K3Log(kK3Trace, "K3ContainerStyleMgr", "K3ContainerStyleMgr Destructor...");
}

K3ContainerStyleMgr* K3ContainerStyleMgr::GetInstance() {
    if (!_instance) {
        _instance = new K3ContainerStyleMgr();
        K3Log(kK3Trace, "K3ContainerStyleMgr", "K3ContainerStyleMgr initialized...");
    }
    return _instance;
}

IStylesManager* K3ContainerStyleMgr::getStyleManager() {
    if (m_styleManager) return m_styleManager;
    k3platform::Bundle bundle = ModuleBundle();
    if (!bundle.isValid()) return nullptr;
    std::string resources = bundle.resourcesPath();
    std::string customization = resources + "/StyleCustomization.xml";
    std::string sheet = resources + "/Styles.ini";

    // A failed attempt, an exception included, is not kept: each retry would
    // otherwise leave one more manager registered until exit.
    const auto unregister = [](IStylesManager* m) { StylesManagerFactory::freeStyleManager(m); };
    std::unique_ptr<IStylesManager, decltype(unregister)> manager(
        StylesManagerFactory::getStylesManager(kFileTypeIni), unregister);
    // Must come before loadStylesFile, because the chosen font face applies only to lines parsed
    // later. The result is ignored: the sheet loads without a customization too.
    manager->setStyleCustomizationXMLPath(customization, "");
    if (!manager->loadStylesFile(sheet)) {
        return nullptr;
    }
    // release() stops the guard from unregistering the manager, which stays owned by the registry.
    m_styleManager = manager.release();
    return m_styleManager;
}
