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
