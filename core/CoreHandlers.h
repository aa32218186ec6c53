// Message handlers of the core workflows (start-up, service start, supervision, quit and relaunch, recovery, self-update, analytics, localisation queries).
// Each is bound to its message name in the dispatcher's table (core/MessageHandler.cpp).
#pragma once

#include <string>

class MessageObject;

// Analytics.
std::string handleUserContextData(const MessageObject& message);
std::string handleSendRepairAnalytics(const MessageObject& message);

// Localisation and property queries.
std::string handleGoOffline(const MessageObject& message);
std::string handleGetLocalizedString(const MessageObject& message);
std::string handleGetPropertyValue(const MessageObject& message);
std::string handleGetOSLocale(const MessageObject& message);
std::string handleGetApplicationVersion(const MessageObject& message);

// Desktop-service supervisor.
std::string handleSUUpdateSelected(const MessageObject& message);
std::string handleSUUpdateCanceled(const MessageObject& message);
std::string handleTsuiAppPingResponse(const MessageObject& message);
std::string handlePeriodicRefresh(const MessageObject& message);

// Start-up workflow.
std::string handlePreTSRCStartedUp(const MessageObject& message);

// Service start and page readiness; handleAnyOdcsAppLaunched is also called
// directly when the service already runs.
std::string handleOnDOMReady(const MessageObject& message);
std::string handleOnDOCReady(const MessageObject& message);
std::string handleInitView(const MessageObject& message);
std::string handleAnyOdcsAppLaunched(const MessageObject& message);

// Quit and relaunch; handleQuit is also called directly by the sign-in completion.
std::string handleQuit(const MessageObject& message);
std::string handleOnUIQuitConfirmation(const MessageObject& message);
std::string handleOnUIQuitConfirmationCancel(const MessageObject& message);
std::string handleSetQuitConfirmationDone(const MessageObject& message);
std::string handleOnQuitConfirmationDone(const MessageObject& message);
std::string handleShowQuitDialog(const MessageObject& message);
std::string handleShouldShowQuitDialog(const MessageObject& message);
std::string handleIsQuitEnabled(const MessageObject& message);
std::string handleEnableQuit(const MessageObject& message);
std::string handleDisableQuit(const MessageObject& message);
std::string handleShowReLaunchDialog(const MessageObject& message);
std::string handleOnUIRelaunchConfirmation(const MessageObject& message);
std::string handleOnUIRelaunchConfirmationCancel(const MessageObject& message);
std::string handleRelaunchWorkflow(const MessageObject& message);

// UI failure recovery.
std::string handleOnRenderProcessTerminated(const MessageObject& message);
std::string handleUICreationFailed(const MessageObject& message);
std::string handleTSUiErrorHandler(const MessageObject& message);
std::string handleTSUiErrorInitialized(const MessageObject& message);
std::string handleRelaunchWithoutConfirm(const MessageObject& message);
std::string handleRepairInstallation(const MessageObject& message);
std::string handleGetHelpInitialization(const MessageObject& message);
std::string handleHandleGlobalSpinnerMessage(const MessageObject& message);

// Self-update relay.
std::string handleSelfUpdateEventHandle(const MessageObject& message);
std::string handleSelfUpdateMessage(const MessageObject& message);
std::string handleDoSelfUpdate(const MessageObject& message);
std::string handleShowUpdateDialog(const MessageObject& message);
