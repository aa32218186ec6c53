// Message handlers of the container window, panels and menus.
// Each is bound to its message name in the dispatcher's table (core/MessageHandler.cpp).
#pragma once

#include <string>

class MessageObject;

// Window and view (WindowStateHandlers.cpp; ShowContainerWindow in ContainerWindowHandlers.cpp).
// Shows the main window while the page's DOM is ready; also called directly
// by the update dialog and the proxy dialog. Its record is not read.
std::string handleShowContainerWindow(const MessageObject& message);
std::string handleHideWindow(const MessageObject& message);
std::string handleOpenAsWindow(const MessageObject& message);
std::string handleGetWindowState(const MessageObject& message);
std::string handleGetWindowSizeMode(const MessageObject& message);
std::string handleIsWindowVisible(const MessageObject& message);
std::string handleEnableMainWindowToHide(const MessageObject& message);
std::string handleDisableMainWindowToHide(const MessageObject& message);
std::string handleHandleTopNavDrag(const MessageObject& message);
std::string handleGetMainWindowPtr(const MessageObject& message);
std::string handleGetMainWindowClientViewPtr(const MessageObject& message);
std::string handleActiveContainer(const MessageObject& message);

// Tabs and the web UI (TabHandlers.cpp).
std::string handleSwitchTab(const MessageObject& message);
std::string handleShowTab(const MessageObject& message);
std::string handleShowTabSilently(const MessageObject& message);
std::string handleShowBottomBarWithClose(const MessageObject& message);
std::string handleRemoveBottomBarWithClose(const MessageObject& message);
std::string handleApplyStageRedirectedColour(const MessageObject& message);
std::string handleShowUserProfilePic(const MessageObject& message);
std::string handleStart24HrWorkflow(const MessageObject& message);
std::string handleHandleMessageFromAvatar(const MessageObject& message);
std::string handleHandleSettingsClick(const MessageObject& message);
std::string handleIsMenuItemWithContextEnabled(const MessageObject& message);

// Status bar, dock and menu-bar icon (StatusItemHandlers.cpp).
std::string handleShowStatusBar(const MessageObject& message);
std::string handleHideStatusBar(const MessageObject& message);
std::string handleStatusBarEventHandler(const MessageObject& message);
std::string handleUpdateDock(const MessageObject& message);
std::string handleChangeNotificationIcon(const MessageObject& message);
std::string handleCurrentNotificationIcon(const MessageObject& message);
std::string handleShowTrayNotificationIcon(const MessageObject& message);

// The folder chooser (FileOpenHandlers.cpp).
std::string handleShowFileOpenDialog(const MessageObject& message);
std::string handleShowFileOpenDialogWithData(const MessageObject& message);

// The deprecation banner's events, passed to the UI manager (WebUIEventHandlers.cpp).
std::string handleHandleMessagesFromSelfUpdateDeprecatedBanner(const MessageObject& message);
