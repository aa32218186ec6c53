#include "core/HostBoundary.h"

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/FontManager.h"
#include "core/Log.h"
#include "core/NotificationManagerClient.h"
#include "workflows/ServiceStart.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "utils/CommandLineParser.h"
#include "utils/BrennLog.h"
#include "utils/LogText.h"
#include "utils/XMLParser.h"

#include <atomic>
#include <memory>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace {

constexpr const char* kCategory = "k3containerUIexternal";

// Calls of processMessage under way, in all threads and on this one. finalize
// closes the gate first, so a call that starts later never reaches the context.
std::atomic<int> g_callsUnderWay{0};
thread_local int t_callsUnderWay = 0;
std::atomic<bool> g_gateClosed{false};
std::mutex g_callsLock;
std::condition_variable g_callsDone;

class CallUnderWay {
public:
    CallUnderWay() {
        ++t_callsUnderWay;
        g_callsUnderWay.fetch_add(1);
    }
    ~CallUnderWay() {
        --t_callsUnderWay;
        {
            std::lock_guard lock(g_callsLock);
            g_callsUnderWay.fetch_sub(1);
        }
        g_callsDone.notify_all();
    }
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;
};

// Calls of finalize's own thread (finalize from inside a handler) are not waited for.
bool otherCallsDone() { return g_callsUnderWay.load() <= t_callsUnderWay; }

void waitForCallsUnderWay() {
    auto& loop = k3platform::RunLoop::main();
    while (!otherCallsDone()) {
        // A call under way may wait for the main loop; keep serving it.
        if (loop.isLoopThread()) {
            loop.runUntil(otherCallsDone, k3platform::Milliseconds(100));
        }
        std::unique_lock lock(g_callsLock);
        k3platform::Clock::waitFor(lock, g_callsDone, k3platform::Milliseconds(100), otherCallsDone);
    }
}

const char* answerStatic(const char* text, FreeReplyFn* releasePlace) {
    if (releasePlace) {
        *releasePlace = nullptr;
    }
    return text;
}

} // namespace

namespace HostBoundary {

int initialize(const char* commandLineXml, InitializationStructure* callbacks) {
    if (!commandLineXml || !callbacks) {
        return 0;
    }
    kLogMessageFnPtr = callbacks->logMessage;
    BrennUtils::SetLogger(reinterpret_cast<void*>(callbacks->logMessage), nullptr);

    ApplicationContext* context = ApplicationContext::GetInstance();
    ExternalGateway* gateway = context->getExternalGateway();
    gateway->initialize(commandLineXml);
    // The tray client fills a notification's empty reply route from its own
    // identity, so it needs the module's, which the gateway knows only now.
    context->notificationManagerClient = std::make_unique<NotificationManagerClient>(
        gateway, NotificationManagerClientInfo{gateway->getAppletID(), gateway->getAppletVersion(),
                                               gateway->getAppletInstanceID()});

    std::string appletDir, isHighDPI;
    BrennUtils::XMLParser parser;
    if (parser.initWithXMLString(commandLineXml)) {
        parser.stringValueForXQuery("//CommandLineArguments/appletDIR", appletDir);
        parser.stringValueForXQuery("//CommandLineArguments/isHighDPI", isHighDPI);
    }
    context->appletDir = appletDir;
    context->isHighDPI = isHighDPI;

    context->getExternalGateway()->registerHost(callbacks);
    K3Log(kK3Trace, kCategory, "intialization complete");
    return 0;
}

const char* processMessage(const MessageStruct* message, FreeReplyFn* releasePlace) {
    CallUnderWay call;
    try {
        K3Log(kK3Trace, kCategory, "begin processMessage");
        if (g_gateClosed.load() || !ApplicationContext::InstanceExists() ||
            ApplicationContext::GetInstance()->finalizing.load()) {
            return answerStatic("", releasePlace);
        }
        return ApplicationContext::GetInstance()->getExternalGateway()->processMessageFromOutside(
            message, releasePlace);
    } catch (const std::exception& exception) {
        K3Log(kK3Error, kCategory, "processMessage - %s failed: %s",
              logSafe(message && message->message ? message->message : ""), logSafe(exception.what()));
    } catch (...) {
        K3Log(kK3Error, kCategory, "processMessage - %s failed: unknown exception",
              logSafe(message && message->message ? message->message : ""));
    }
    return answerStatic("<error/>", releasePlace);
}

int finalize() {
    K3Log(kK3Trace, kCategory, "finalize...");
    g_gateClosed.store(true);
    ApplicationContext* context = ApplicationContext::GetInstance();
    context->finalizing.store(true);
    // The module's threads use the context: they end before it goes. A call
    // still under way may start one more, so once more after the calls end.
    context->stopThreads();
    waitForCallsUnderWay();
    context->stopThreads();
    ApplicationContext::DestroyInstance();
    resetServiceStartState();
    g_gateClosed.store(false);
    return 0;
}

int applyResourcesToProcess() {
    K3Log(kK3Trace, kCategory, "applyResourcesToProcess...");
    if (!fontManager) {
        fontManager = new FontManager();
    }
    fontManager->registerProcessFonts();
    return 0;
}

int removeResourcesFromProcess() {
    if (fontManager) {
        fontManager->removeProcessFonts();
        delete fontManager;
        fontManager = nullptr;
    }
    return 0;
}

int processCommandLine(int argc, char** argv) {
    // The arguments are parsed and dropped: the module reads its settings from
    // the XML command line. The parser lives on the stack, so nothing leaks.
    try {
        BrennUtils::CommandLineParser parser;
        parser.parseCommandLineArguments(argc, argv);
    } catch (...) {
    }
    return 0;
}

} // namespace HostBoundary
