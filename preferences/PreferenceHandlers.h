// Message handlers of preferences, account and asset drive.
// Each is bound to its message name in the dispatcher's table (core/MessageHandler.cpp).
#pragma once

#include <string>

class MessageObject;

// Proxy preferences: keeps the settings an applet hands over; replies "true".
std::string handleOnNetworkPreferencesResponse(const MessageObject& message);
// Proxy preferences: the kept settings in their XML form.
std::string handleGetNetworkPreferences(const MessageObject& message);

// Sign-in views: the page embedded in the main window and the type-3 window.
std::string handleCreateIdxView(const MessageObject& message);
std::string handleDestroyIdxView(const MessageObject& message);
std::string handleCreateType3IdxView(const MessageObject& message);
std::string handleHideIdxView(const MessageObject& message);
std::string handleShowIdxView(const MessageObject& message);
std::string handleHideType3IdxView(const MessageObject& message);
std::string handleShowType3IdxView(const MessageObject& message);

// The account view's sign-out button and help link. Sign-in and sign-out
// themselves are workflows (workflows/WorkflowHandlers.h).
std::string handleOnSignOutClicked(const MessageObject& message);
std::string handleOpenHelpLink(const MessageObject& message);

// Asset-server settings (OxmPreferenceHandlers.cpp).
std::string handleFetchOxmPreferences(const MessageObject& message);
std::string handleFxsOxmEnabled(const MessageObject& message);
std::string handleFxsAutoMountEnabled(const MessageObject& message);
std::string handleAdminOxmPreferences(const MessageObject& message);
std::string handleFxsOxmPreferences(const MessageObject& message);

// The preferences window (PreferencesViewHandlers.cpp).
std::string handleCreatePreferenceWindow(const MessageObject& message);
std::string handleCreateGeneralPrefsMetaData(const MessageObject& message);
std::string handleCreateGeneralPrefsView(const MessageObject& message);
std::string handleShowingPreferences(const MessageObject& message);
std::string handleShowingPanelPreferences(const MessageObject& message);
std::string handleHandleMessgeFromGeneralPrefView(const MessageObject& message);
std::string handleHidePreferencesView(const MessageObject& message);
std::string handleFilesEnabled(const MessageObject& message);

// The preferences as a whole (PreferenceStateHandlers.cpp).
std::string handleEnablePreferences(const MessageObject& message);
std::string handleDisablePreferences(const MessageObject& message);
std::string handleClearPrefCache(const MessageObject& message);
std::string handleUpdateAlwaysUpToDateCheckBox(const MessageObject& message);
std::string handleGetPreferenceValueForKey(const MessageObject& message);

// The asset drive (AssetDriveHandlers.cpp): the asset server's sign-in screen
// ("true"), the business-logic applet's reports ("Success") and the mount from
// an asset URI. Failure alerts inform only; their buttons answer nobody.
std::string handleCreateOXMView(const MessageObject& message);
std::string handleUpdateOXMView(const MessageObject& message);
std::string handleShowOXMView(const MessageObject& message);
std::string handleHideOXMView(const MessageObject& message);
// Forwards the message to the business-logic applet under the name of its
// "//action"; the applet's reply.
std::string handleOXMSignInEventHandle(const MessageObject& message);
std::string handleOxmLoginSuccess(const MessageObject& message);
std::string handleOnOxmLoginScreenLoaded(const MessageObject& message);
// "true" or "false".
std::string handleIsOxmLoginScreenShown(const MessageObject& message);
std::string handleOnOxmDriveMounted(const MessageObject& message);
std::string handleOnOxmDriveUnMounted(const MessageObject& message);
std::string handleOnFetchCredentialFound(const MessageObject& message);
std::string handleOnMountFailed(const MessageObject& message);
std::string handleOnUnMountFailed(const MessageObject& message);
std::string handleOnUriHandlerFailed(const MessageObject& message);
std::string handleOnFetchCredentialsFailed(const MessageObject& message);
// Hands the server settings to the business-logic applet; with the feature on,
// switches the asset-server login on.
std::string handleOxmUriHandlerMount(const MessageObject& message);
