#include "core/ApplicationContext.h"

#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageHandler.h"
#include "core/NotificationManagerClient.h"
#include "preferences/UserProfileData.h"

#include <mutex>

namespace {
constexpr const char* kCategory = "ApplicationContext";

std::atomic<ApplicationContext*> g_instance{nullptr};
// Only creation and destruction take it. Recursive: managers reach the dying
// context through GetInstance while it is destroyed, as they do while it lives.
std::recursive_mutex g_instanceLock;
} // namespace

ApplicationContext* ApplicationContext::GetInstance() {
    ApplicationContext* context = g_instance.load();
    if (context) {
        return context;
    }
    std::lock_guard lock(g_instanceLock);
    if (!g_instance.load()) {
        g_instance.store(new ApplicationContext());
    }
    return g_instance.load();
}

bool ApplicationContext::InstanceExists() { return g_instance.load() != nullptr; }

void ApplicationContext::DestroyInstance() {
    std::lock_guard lock(g_instanceLock);
    delete g_instance.load();
    g_instance.store(nullptr);
}

ApplicationContext::ApplicationContext() {
    K3Log(kK3Trace, kCategory, "Begin constructor...");
    externalGateway = std::make_unique<ExternalGateway>("", "");
    messageHandler = std::make_unique<MessageHandler>();
    // The instance ID is still empty here: the gateway learns it from initialize.
    NotificationManagerClientInfo notificationInfo{"", "", externalGateway->getAppletInstanceID()};
    notificationManagerClient =
        std::make_unique<NotificationManagerClient>(externalGateway.get(), notificationInfo);
    userProfile = new UserProfileData(this);
    K3Log(kK3Trace, kCategory, "End constructor...");
}

ApplicationContext::~ApplicationContext() {
    externalGateway.reset();
    messageHandler.reset();
    delete userProfile;
    userProfile = nullptr;
    notificationManagerClient.reset();
    K3Log(kK3Trace, kCategory, "ApplicationContext: Destructed...");
}

UserProfileData* ApplicationContext::getUserProfile() { return userProfile; }

ExternalGateway* ApplicationContext::getExternalGateway() { return externalGateway.get(); }

MessageHandler* ApplicationContext::getMessageHandler() { return messageHandler.get(); }
