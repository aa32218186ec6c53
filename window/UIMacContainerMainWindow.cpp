#include "window/UIMacContainerMainWindow.h"

#include "core/ApplicationContext.h"
#include "core/ModuleBundle.h"

UIContainerMainWindow* UIContainerMainWindow::createObject() { return new UIMacContainerMainWindow(); }

void UIContainerMainWindow::deleteObject(UIContainerMainWindow* window) { delete window; }

void UIMacContainerMainWindow::createMainWindow() {
    k3platform::Bundle bundle = ModuleBundle();
    ApplicationContext* context = ApplicationContext::GetInstance();
    context->productName = bundle.infoValue("CFBundleName");
    context->applicationVersion = bundle.infoValue("CFBundleShortVersionString");
}

void UIMacContainerMainWindow::showMainWindow() {}

void UIMacContainerMainWindow::createType3Window() {
    ApplicationContext::GetInstance()->type3WindowShown = true;
    hideMainWindow();
}

void UIMacContainerMainWindow::showType3SignInView() {}

void UIMacContainerMainWindow::hideType3SignInView() {
    ApplicationContext::GetInstance()->type3WindowShown = false;
    m_type3WindowController = nullptr;
}

void UIMacContainerMainWindow::setType3SignInWindowTitle(std::string title) { (void)title; }

void UIMacContainerMainWindow::hideMainWindow() { hideMenu(); }

std::string UIMacContainerMainWindow::showFileOpenDialog() { return ""; }

NotificationIconData::NotificationIconType UIMacContainerMainWindow::currentNotificationIcon() {
    return NotificationIconData::NotificationIconType::Offline;
}

void UIMacContainerMainWindow::createSidebarIcon() {}

void UIMacContainerMainWindow::removeSidebarIcon() {}

void UIMacContainerMainWindow::UpdateDock(DockData& dock) { (void)dock; }

void UIMacContainerMainWindow::hideMenu() {}
