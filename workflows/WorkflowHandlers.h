// Message handlers of the workflows: start-up, the desktop service's start
// and supervision, quit and relaunch, UI-failure recovery, the self-update
// relay, and sign-in and sign-out. Each is bound to its message name in the
// dispatcher's table (core/MessageHandler.cpp).
#pragma once

#include <string>

class MessageObject;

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

// The profile exchange with the business-logic applet, sign-in completion
// (accepted only from the business-logic applet), the sign-out reset, whether
// sign-out is offered, and the retry of a failed sign-in page.
std::string handleGetUserProfileXml(const MessageObject& message);
std::string handleUpdateAccessToken(const MessageObject& message);
std::string handleUpdateUserProfileXml(const MessageObject& message);
std::string handleSignInComplete(const MessageObject& message);
std::string handleSigningOut(const MessageObject& message);
std::string handleEnableSignOut(const MessageObject& message);
std::string handleDisableSignOut(const MessageObject& message);
std::string handleIDXErrorRetry(const MessageObject& message);
