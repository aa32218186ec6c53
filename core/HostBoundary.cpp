/*
 * Carries the host's calls into the module and turns what goes wrong there into plain answers. A
 * life starts in initialize, which sets up logging, gives the gateway its identity from the XML
 * command line, fills the context and registers the callbacks last. From then on processMessage
 * passes records to the gateway for as long as ModuleLife admits calls. Font registration and
 * argument parsing stand apart from that life and touch neither the context nor the gateway.
 */
#include "core/HostBoundary.h"

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/FontManager.h"
#include "core/Log.h"
#include "core/ModuleLife.h"
#include "core/NotificationManagerClient.h"
#include "utils/CommandLineParser.h"
#include "utils/BrennLog.h"
#include "utils/LogText.h"
#include "utils/XMLParser.h"

#include <atomic>
#include <exception>
#include <memory>

namespace {

constexpr const char* kCategory = "k3containerUIexternal";

const char* answerStatic(const char* text, FreeReplyFn* releasePlace) {
    // The null release function tells the host that there is nothing to free, so text must be a
    // literal or otherwise outlive the call.
    if (releasePlace) {
        *releasePlace = nullptr;
    }
    return text;
}

} // namespace

namespace HostBoundary {

// Answers 0 on each path, a refused or failed start included, so the result tells the host nothing
// about success.
int initialize(const char* commandLineXml, InitializationStructure* callbacks) {
    if (!commandLineXml || !callbacks || !ModuleLife::lifeMayBegin()) {
        return 0;
    }
    // Set before the first step that can throw, since the catch blocks below report through this
    // same pointer.
    std::atomic_ref(kLogMessageFnPtr).store(callbacks->logMessage);
    BrennUtils::SetLogger(reinterpret_cast<void*>(callbacks->logMessage), nullptr);
    try {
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
        // When the XML does not parse, both settings are stored as empty strings and the start
        // goes on.
        if (parser.initWithXMLString(commandLineXml)) {
            parser.stringValueForXQuery("//CommandLineArguments/appletDIR", appletDir);
            parser.stringValueForXQuery("//CommandLineArguments/isHighDPI", isHighDPI);
        }
        context->appletDir = appletDir;
        context->isHighDPI = isHighDPI;

        // Until a host is registered the gateway's sends answer "", so this waits until identity,
        // tray client and settings are in place.
        context->getExternalGateway()->registerHost(callbacks);
        ModuleLife::lifeBegan(context);
        K3Log(kK3Trace, kCategory, "intialization complete");
    } catch (const std::exception& exception) {
        K3Log(kK3Error, kCategory, "initialize failed: %s", logSafe(exception.what()));
        ModuleLife::lifeFailedToBegin();
    } catch (...) {
        K3Log(kK3Error, kCategory, "initialize failed: unknown exception");
        ModuleLife::lifeFailedToBegin();
    }
    return 0;
}

const char* processMessage(const MessageStruct* message, FreeReplyFn* releasePlace) {
    // Taken before admitsCalls is asked and held until the return, so the logging in the catch
    // blocks also belongs to a call that finalize waits for.
    ModuleLife::Call call;
    try {
        K3Log(kK3Trace, kCategory, "begin processMessage");
        if (!ModuleLife::admitsCalls()) {
            return answerStatic("", releasePlace);
        }
        return ApplicationContext::GetInstance()->getExternalGateway()->processMessageFromOutside(
            message, releasePlace);
    } catch (const std::exception& exception) {
        // The record or its name may itself be null here, hence the double test before logging.
        K3Log(kK3Error, kCategory, "processMessage - %s failed: %s",
              logSafe(message && message->message ? message->message : ""), logSafe(exception.what()));
    } catch (...) {
        K3Log(kK3Error, kCategory, "processMessage - %s failed: unknown exception",
              logSafe(message && message->message ? message->message : ""));
    }
    return answerStatic("<error/>", releasePlace);
}

int finalize() { return ModuleLife::finalize(); }

int applyResourcesToProcess() {
    K3Log(kK3Trace, kCategory, "applyResourcesToProcess...");
    // A repeated call keeps the existing manager and registers the fonts through it again.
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
        // Null makes a second removal do nothing and lets a later applyResourcesToProcess build a
        // new manager.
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
