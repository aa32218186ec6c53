#include "styles/K3ContainerStyleMgr.h"

#include "platform/Settings.h"
#include "styles/StylesManagerFactory.h"
#include "utils/BrennLog.h"

#include <dlfcn.h>

#include <filesystem>

K3ContainerStyleMgr* K3ContainerStyleMgr::_instance = nullptr;

namespace {

template <class... Args>
void logStyles(int level, const char* format, Args... args) {
    if (BrennUtils::brennUtilsLogMessageFnPtr) {
        BrennUtils::brennUtilsLogMessageFnPtr(level, "k3containerUI", "K3ContainerStyleMgr", "", "",
                                              format, args...);
    }
}

// Contents/Resources of the bundle that holds this code: the configured bundle
// path, else the bundle around the loaded library (Contents/MacOS/<library>).
std::string resourceFolder() {
    std::filesystem::path bundle = k3platform::settings().bundlePath;
    if (bundle.empty()) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&resourceFolder), &info) == 0 || !info.dli_fname) {
            return "";
        }
        bundle = std::filesystem::path(info.dli_fname).parent_path().parent_path().parent_path();
    }
    return (bundle / "Contents" / "Resources").string();
}

} // namespace

K3ContainerStyleMgr::K3ContainerStyleMgr() {}

K3ContainerStyleMgr::~K3ContainerStyleMgr() { logStyles(10, "K3ContainerStyleMgr Destructor..."); }

K3ContainerStyleMgr* K3ContainerStyleMgr::GetInstance() {
    if (!_instance) {
        _instance = new K3ContainerStyleMgr();
        logStyles(10, "K3ContainerStyleMgr initialized...");
    }
    return _instance;
}

IStylesManager* K3ContainerStyleMgr::getStyleManager() {
    if (m_styleManager) return m_styleManager;
    std::string resources = resourceFolder();
    if (resources.empty()) return nullptr;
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
