#include "styles/K3ContainerStyleMgr.h"

#include "core/Log.h"
#include "core/ModuleBundle.h"
#include "styles/StylesManagerFactory.h"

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

    IStylesManager* manager = StylesManagerFactory::getStylesManager(kFileTypeIni);
    manager->setStyleCustomizationXMLPath(customization, "");
    if (!manager->loadStylesFile(sheet)) {
        // A failed attempt is not kept: each retry would otherwise leave one
        // more manager registered until exit.
        StylesManagerFactory::freeStyleManager(manager);
        return nullptr;
    }
    m_styleManager = manager;
    return m_styleManager;
}
