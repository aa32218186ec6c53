// The module's own UIManager, initialised with the host stand-in's callbacks,
// so that everything it sends crosses the host's C send function and lands at
// the host's stand-ins (core, web UI, HTML view framework, business logic).
// The main window is a small stand-in with a real platform view of a known
// height, until the window of the platform side exists.
#pragma once

#include "core/ApplicationContext.h"
#include "host/CoreStandIn.h"
#include "host/HostXml.h"
#include "host/HtmlViewFramework.h"
#include "platform/View.h"
#include "support/ModuleInProcess.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIManager.h"

#include <memory>
#include <string>
#include <vector>

namespace k3test {

class TestMainWindow : public UIContainerMainWindow {
public:
    TestMainWindow() : view(std::make_unique<k3platform::View>(k3platform::Rect{{0, 0}, {800, 600}})) {}

    void createMainWindow() override { calls.push_back("createMainWindow"); }
    void showMainWindow() override { calls.push_back("showMainWindow"); }
    void createType3Window() override {
        calls.push_back("createType3Window");
        ApplicationContext::GetInstance()->type3WindowShown = true;
        if (type3Available) type3View = std::make_unique<k3platform::View>(k3platform::Rect{{0, 0}, {400, 500}});
    }
    void showType3SignInView() override { calls.push_back("showType3SignInView"); }
    void hideType3SignInView() override {
        calls.push_back("hideType3SignInView");
        ApplicationContext::GetInstance()->type3WindowShown = false;
    }
    void setType3SignInWindowTitle(std::string title) override { calls.push_back("title:" + title); }
    void hideMainWindow() override { calls.push_back("hideMainWindow"); }
    std::string showFileOpenDialog() override { return ""; }
    void* getMainWindowViewPtr() override { return hasView ? view.get() : nullptr; }
    void* getType3WindowViewPtr() override { return type3View.get(); }
    NotificationIconData::NotificationIconType currentNotificationIcon() override {
        return NotificationIconData::NotificationIconType();
    }
    void createSidebarIcon() override {}
    void removeSidebarIcon() override {}
    void UpdateDock(DockData&) override {}

    std::unique_ptr<k3platform::View> view;
    std::unique_ptr<k3platform::View> type3View;
    bool hasView = true;
    bool type3Available = true;
    std::vector<std::string> calls;
};

struct UIManagerTest : ModuleInProcess {
    TestMainWindow window;
    UIContainerMainWindow* ownWindow = nullptr;
    UIManager* ui = nullptr;  // of this test's life of the module

    void SetUp() override {
        ModuleInProcess::SetUp();
        ApplicationContext* context = ApplicationContext::GetInstance();
        ownWindow = context->mainWindow;
        context->mainWindow = &window;
        ui = UIManager::GetInstance();
        h->host().clearTrace();
    }
    void TearDown() override {
        ApplicationContext::GetInstance()->mainWindow = ownWindow;
        ModuleInProcess::TearDown();
    }

    k3host::CoreStandIn& core() { return h->host().core(); }
    k3host::HtmlViewFramework& pyx() { return h->host().htmlViews(); }

    // What the module sent, leaving out the preference store, the strings and analytics.
    std::vector<k3host::HostMessage> traffic() {
        std::vector<k3host::HostMessage> out;
        for (const auto& m : h->sent()) {
            if (m.targetID == "K3Prefs_CoreExt" || m.targetID == "LocManager_CoreExt") continue;
            out.push_back(m);
        }
        return out;
    }
    // "name>target" of each record of traffic(), for order comparisons.
    std::vector<std::string> steps() {
        std::vector<std::string> out;
        for (const auto& m : traffic()) out.push_back(m.message + ">" + (m.targetID.empty() ? m.targetType : m.targetID));
        return out;
    }
};

} // namespace k3test
