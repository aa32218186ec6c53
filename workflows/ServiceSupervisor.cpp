// Keeps the desktop service alive while the UI runs: launches it, waits for its
// start acknowledgement, pings it every refresh cycle through the command
// centre, and kills and relaunches it (with its broker) when pings or the
// acknowledgement go unanswered; reports a corrupted installation to the host
// when relaunching does not help.
//
// Threads: the service-monitor thread runs the refresh cycles and their
// recoveries; each launch starts one acknowledgement thread with a wait of its
// own. Once shuttingDown is set no recovery starts and no new wait is armed.
#include "core/ApplicationContext.h"
#include "core/CmdCntrClient.h"
#include "core/CounterUtil.h"
#include "core/ExternalGateway.h"
#include "core/K3ContainerCommonUtils.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/OdsAckWait.h"
#include "preferences/UserProfileData.h"
#include "utils/FileUtils.h"
#include "utils/LogText.h"
#include "utils/NativeThread.h"
#include "utils/ProcessUtils.h"
#include "window/UIManager.h"
#include "workflows/ServiceStart.h"
#include "workflows/WorkflowHandlers.h"

#include <chrono>

namespace {

constexpr const char* kCategory = "ApplicationContext";
constexpr const char* kHandlerCategory = "MessageHandler";

constexpr const char* kServiceName = "Orbel Desktop Service";
constexpr const char* kBrokerName = "OrbelIPCBroker";
constexpr const char* kServiceRelativePath = "/ODS/Orbel Desktop Service.app/Contents/MacOS/";

constexpr long long kRefreshCycleMs = 15000;
constexpr uint32_t kTickUnit = 15;
constexpr uint64_t kPingIntervalMs = 15;
constexpr int kPingMissThreshold = 4;
constexpr int kOdsLaunchDueToPingMissThreshold = 4;
constexpr long long kAckWaitMs = 15000;
constexpr int kOdsLaunchDueToAckMissThreshold = 3;
constexpr auto kKillPause = std::chrono::seconds(3);
constexpr auto kExitPoll = std::chrono::seconds(1);
constexpr int kExitPolls = 5;
constexpr auto kDomReadyPoll = std::chrono::milliseconds(100);
constexpr int kDomReadyPolls = 20;

// What an acknowledgement thread receives; it deletes the record.
struct AckThreadStart {
    ApplicationContext* context;
    std::shared_ptr<OdsAckWait> wait;
};

int serviceCount() { return BrennUtils::ProcessUtils::GetUserProcessInstancesCount(kServiceName, false); }

void killServiceAndBroker() {
    BrennUtils::ProcessUtils::KillAllUserProcessInstances(kBrokerName, "", false);
    BrennUtils::ProcessUtils::KillAllUserProcessInstances(kServiceName, "", false);
}

// The supervision's pauses end early when the thread is asked to stop.
bool pause(k3platform::Duration duration) { return BrennUtils::NativeThread::sleepFor(duration); }

void sendPingRequest(ApplicationContext* context) {
    if (context->cmdCntrClient) {
        context->cmdCntrClient->sendMessageToCmdCntr("tsrc.app.PingRequest", "", "ODCS", "", "");
    }
}

void reportCorruption(ApplicationContext* context) {
    context->sendMessageToProcessExe("OnTSRCorruption", "false", true, true);
}

std::string serviceExecutablePath() {
    const std::string relative = std::string(kServiceRelativePath) + kServiceName;
    std::string path;
    BrennUtils::FileUtils::GetDirectoryPath(BrennUtils::FileUtils::kBundleParentDir, path);
    BrennUtils::FileUtils::GetParentDirectory(path);
    BrennUtils::FileUtils::AppendPath(path, relative);
    if (BrennUtils::FileUtils::PathExists(path)) {
        return path;
    }
    path.clear();
    BrennUtils::FileUtils::GetDirectoryPath(BrennUtils::FileUtils::kDesktopCommonDir, path);
    BrennUtils::FileUtils::AppendPath(path, relative);
    return path;
}

// The module's own "SignInComplete", sent as if the business-logic applet had sent it.
void sendSelfSignInComplete(ApplicationContext* context) {
    const ContainerBL bl = context->getContainerBL();
    MessageObject record;
    record.targetType = "Applet";
    record.targetID = "K3Container_UINative";
    record.targetVersion = "1.0";
    record.sourceID = bl.appletID;
    record.sourceVersion = bl.appletVersion;
    record.message = "SignInComplete";
    record.isAsync = true;
    record.mainThread = false;
    context->getExternalGateway()->sendMessage(record);
}

// The service already ran when the monitor started: do what its start
// broadcast and the "EnableQuit" that follows it would do.
void simulateServiceStart(ApplicationContext* context) {
    K3Log(kK3Info, kHandlerCategory, "LoadTimeLogs : ODS is already running...Simulating the Started up message...");
    MessageObject started;
    started.sourceID = "ODCS";
    handleAnyOdcsAppLaunched(started);

    const std::string profile = getUserProfileXmlFromBL();
    if (!profile.empty() && profile != "Undefined") {
        context->userProfile->setProfileDataFromUI(profile);
        for (int i = 0; i < kDomReadyPolls && !context->shuttingDown; ++i) {
            if (UIManager::GetInstance()->m_isDOMReady) {
                break;
            }
            pause(kDomReadyPoll);
        }
        sendSelfSignInComplete(context);
    } else {
        context->getContainerBL().sendMessageToBL("StartSignInWorkflow", "", true);
    }
    K3Log(kK3Info, kHandlerCategory, "EnableQuit...%s", "ODCS");
    context->quitDisableCount.fetch_sub(1);
}

} // namespace

void ApplicationContext::serviceMonitorThreadProc(void* argument) {
    auto* context = static_cast<ApplicationContext*>(argument);
    CounterUtil counter(kTickUnit);
    if (!context->launchODSIfNotRunning()) {
        simulateServiceStart(context);
    }
    counter.registerCallback(
        kPingIntervalMs, [context](counterItem& item) { context->periodicPingCallback(item); },
        kDesktopServicePing, true, true);
    context->getContainerBL().sendMessageToBL("OnUILaunch", context->getCommandLineXml(), true);

    // A stop request ends every wait of this thread at once, and the loop with it.
    auto over = [context] { return context->shuttingDown || BrennUtils::NativeThread::stopRequested(); };
    while (!over()) {
        counter.periodicRefresh();
        if (over()) {
            break;
        }
        const int result = BrennUtils::EventUtils::WaitforEvent(context->serviceMonitorEvent, kRefreshCycleMs);
        if (result == BrennUtils::BrennEventsIntl::kError && !over()) {
            K3Log(kK3Warning, kHandlerCategory, "failure in WaitforEvent");
            // An event that cannot be waited on must not make the loop spin.
            pause(std::chrono::milliseconds(kRefreshCycleMs));
        }
    }
}

void ApplicationContext::periodicPingCallback(counterItem& item) {
    if (item.signal == kDesktopServicePing) {
        sendPeriodicPingMessageToService();
    }
}

bool ApplicationContext::sendPeriodicPingMessageToService() {
    K3Log(kK3Trace, kCategory, "periodic Orbel Desktop Service Ping >> pingMissCount => %d", pingMissCount.load());
    if (!pingEnabled) {
        K3Log(kK3Trace, kCategory, "Pinging is not enabled,returning from sendPeriodicPingMessageToService");
        return false;
    }
    if (pingMissCount.fetch_add(1) + 1 < kPingMissThreshold) {
        sendPingRequest(this);
        return true;
    }
    if (shuttingDown) {
        return true;
    }

    if (serviceCount() > 0) {
        K3Log(kK3Error, kCategory,
              "LoadTimeLogs: ODS seems to be hanged. No response upon pinging.. ODS/Marrow issue...Killing ODS & Marrow");
        killServiceAndBroker();
        if (!pause(kKillPause)) {
            return true;
        }
        sendPingRequest(this);
        if (!pause(kKillPause)) {
            return true;
        }
        pingMissCount = 0;
    }

    K3Log(kK3Info, kCategory, "LoadTimeLogs : PingMissCount crosses pingMissThreshold. Launching ODS Service Executable");
    const int launches = odsLaunchCountDueToPingMiss.fetch_add(1) + 1;
    K3Log(kK3Trace, kCategory, "LoadTimeLogs:ODS Launch Count due to Ping Miss => %d", launches);
    if (launches < kOdsLaunchDueToPingMissThreshold) {
        sendSyncMessageToCore("ReleaseWaitingRequests", "", false, false);
        launchODSExecutable(true);
        return true;
    }
    K3Log(kK3Error, kCategory,
          "odsLaunchCountDueToPingMiss > odsLaunchDueToPingMissThreshold. Looks like ODS s crashing continuously so no "
          "point in launching again. Asking the user to reinstall...");
    reportCorruption(this);
    pingEnabled = false;
    return true;
}

bool ApplicationContext::launchODSIfNotRunning() {
    int count = serviceCount();
    if (count == 0) {
        count = serviceCount();
    }
    if (count == 0) {
        pingEnabled = false;
        launchODSExecutable(false);
        K3Log(kK3Info, kCategory,
              "LoadTimeLogs : ODS is not running.. Launching it & disabled ping, waiting for Started up message...");
        return true;
    }
    K3Log(kK3Info, kCategory, "LoadTimeLogs : ODS is already running.. Launching it to pass command line...");
    launchODSExecutableHelper();
    return false;
}

bool ApplicationContext::launchODSExecutable(const bool& kill) {
    pingEnabled = false;
    pingMissCount = 0;
    if (!kill) {
        return launchODSExecutableHelper();
    }
    // Only the service is ended here. Its broker is the service's own to end,
    // and other clients may still use a broker whose service is gone.
    K3Log(kK3Info, kCategory, "LoadTimeLogs : Inside launchODSExecutable - Doing running check");
    if (serviceCount() == 0) {
        return launchODSExecutableHelper();
    }
    K3Log(kK3Warning, kCategory, "KillAllUserProcessInstances >> process-name => %s", kServiceName);
    BrennUtils::ProcessUtils::KillAllUserProcessInstances(kServiceName, "", false);
    for (int sleeps = 0;; ++sleeps) {
        if (serviceCount() == 0) {
            return launchODSExecutableHelper();
        }
        if (sleeps == kExitPolls || !pause(kExitPoll)) {
            break;
        }
    }
    K3Log(kK3Warning, kCategory, "Could not kill already running Tessaro Service instance!");
    return false;
}

bool ApplicationContext::launchODSExecutableHelper() {
    const std::string path = serviceExecutablePath();
    std::vector<std::string> arguments;
    K3ContainerCommonUtils::getArgumentVectorFromCommandLineXml(arguments, {});
    arguments.push_back("--waitForRegistration=true");
    K3Log(kK3Info, kCategory, "LoadTimeLogs : Inside launchODSExecutableHelper Going to launch ODS from path %s",
          logSafe(path));
    // Armed before the launch, so a service that reports its start at once is not missed.
    startOdsAckWait();
    int64_t exitStatus = 0;
    if (!BrennUtils::ProcessUtils::LaunchProcess(path, arguments, false, exitStatus, true)) {
        K3Log(kK3Error, kCategory, "Failed to launch ODS showing corruption dialog..");
        reportCorruption(this);
    }
    return true;
}

void ApplicationContext::startOdsAckWait() {
    std::lock_guard hold(odsAckLock);
    if (shuttingDown) {
        return;
    }
    if (odsAckEvent) {
        odsAckEvent->superseded = true;
        BrennUtils::EventUtils::SetEvnt(odsAckEvent->event);
    }
    // Threads replaced earlier are joined once they have ended; a thread that
    // replaces its own wait is never joined by itself.
    for (auto it = retiredOdsAckThreads.begin(); it != retiredOdsAckThreads.end();) {
        int error = 0;
        const bool self = pthread_equal((*it)->getHandle(), pthread_self());
        if (!self && (*it)->waitForFinish(&error, false, k3platform::Duration::zero())) {
            it = retiredOdsAckThreads.erase(it);
        } else {
            ++it;
        }
    }
    if (odsAckThread) {
        retiredOdsAckThreads.push_back(std::move(odsAckThread));
    }
    odsAckEvent = std::make_shared<OdsAckWait>();
    auto thread = std::make_unique<BrennUtils::NativeThread>();
    // The thread owns its start once it runs; until then (a thread that could
    // not be made, or an allocation that failed on the way) it is ours.
    auto start = std::make_unique<AckThreadStart>(AckThreadStart{this, odsAckEvent});
    if (!thread->createNativeThread(&ApplicationContext::threadWaitingForODSAck, start.get(), nullptr, this)) {
        return;
    }
    start.release();
    odsAckThread = std::move(thread);
}

void ApplicationContext::signalOdsAckEvent() {
    std::lock_guard hold(odsAckLock);
    if (odsAckEvent) {
        BrennUtils::EventUtils::SetEvnt(odsAckEvent->event);
    }
}

void ApplicationContext::threadWaitingForODSAck(void* record) {
    std::unique_ptr<AckThreadStart> start(static_cast<AckThreadStart*>(record));
    ApplicationContext* context = start->context;
    const std::shared_ptr<OdsAckWait> wait = start->wait;
    K3Log(kK3Info, kCategory, "LoadTimeLogs: Inside threadWaitingForODSAck...");
    const int result = BrennUtils::EventUtils::WaitforEvent(wait->event, kAckWaitMs);
    auto over = [&] { return wait->superseded.load() || context->shuttingDown.load(); };
    if (over()) {
        return;
    }
    if (result == BrennUtils::BrennEventsIntl::kSignalled) {
        context->odsLaunchCountDueToAckMiss = 0;
        K3Log(kK3Trace, kCategory, "LoadTimeLogs : Inside threadWaitingForODSAck.Got Acknowledgement from ODS..");
        return;
    }
    if (result != BrennUtils::BrennEventsIntl::kTimedOut) {
        return;
    }
    K3Log(kK3Error, kCategory,
          "LoadTimeLogs: Inside threadWaitingForODSAck. Wait Timed out...Restarting IPC Broker & ODS");
    killServiceAndBroker();
    if (!pause(kKillPause) || over()) {
        return;
    }
    sendPingRequest(context);
    if (!pause(kKillPause) || over()) {
        return;
    }
    context->launchODSIfNotRunning();
    K3Log(kK3Info, kCategory, "LoadTimeLogs : Inside threadWaitingForODSAck. ODS restarted...");
    if (context->odsLaunchCountDueToAckMiss.fetch_add(1) >= kOdsLaunchDueToAckMissThreshold) {
        K3Log(kK3Error, kCategory,
              "odsLaunchCountDueToAckMiss > odsLaunchDueToAckMissThreshold. Looks like ODS s not at all launching even "
              "after retries so no point in launching again. Asking the user to reinstall...");
        reportCorruption(context);
    }
}

std::string handleTsuiAppPingResponse(const MessageObject&) {
    ApplicationContext::GetInstance()->pingMissCount = 0;
    return "Success";
}

std::string handlePeriodicRefresh(const MessageObject&) {
    K3Log(kK3Trace, kHandlerCategory,
          "PeriodicRefresh in Container UI means ODS is running successfully...Resetting the "
          "odsLaunchCountDueToPingMiss value.");
    ApplicationContext* context = ApplicationContext::GetInstance();
    context->odsLaunchCountDueToPingMiss = 0;
    context->odsLaunchCountDueToAckMiss = 0;
    return "";
}

std::string handleSUUpdateSelected(const MessageObject&) {
    K3Log(kK3Trace, kHandlerCategory, "SUUpdateSelected");
    ApplicationContext::GetInstance()->pingEnabled = false;
    return "true";
}

std::string handleSUUpdateCanceled(const MessageObject&) {
    K3Log(kK3Trace, kHandlerCategory, "SUUpdateCanceled");
    ApplicationContext::GetInstance()->pingEnabled = true;
    return "true";
}
