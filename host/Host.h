// The host process stand-in: loads the module, hands it the XML command line and
// the callback table (word 1 send, word 2 log), delivers messages through
// processMessage and routes what the module sends by target type:
//   "Applet"     by target ID, version and instance ID: the module itself
//                (re-entrantly, on the sending thread) or a sibling stand-in;
//   "Core", "CmdCtr", "ProcessExe": the host's own stand-ins.
// Synchronous records are answered on the calling thread; asynchronous ones are
// queued to the main loop (platform/RunLoop.h) and the send returns no reply;
// only the command centre, which is no part of the main loop, takes them at once.
// One Host is active per process (the module's callbacks are plain C functions).
#pragma once

#include "host/CommandCentre.h"
#include "host/LocalisationApplet.h"
#include "host/LogSink.h"
#include "host/ModuleLoader.h"
#include "host/PreferenceStore.h"
#include "host/ServiceHub.h"
#include "host/StandIn.h"
#include "host/TraceEntry.h"
#include "host/TracePrinter.h"
#include "host/TrayNotifications.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace k3host {

class CoreStandIn;
class HtmlViewFramework;
class WebUI;

struct HostOptions {
    // The module: a library or a bundle folder; empty for the built bundle.
    std::string modulePath;
    // Preferences, string tables and the service socket live here; empty for a
    // fresh temporary folder that the Host removes again.
    std::string dataFolder;
    // Elements added to the XML command line, or replacing the default ones
    // (onOSstartup, closeWindow, showwindow, isHighDPI, userGuid, ...).
    std::vector<std::pair<std::string, std::string>> commandLine;
    // Whether start() opens the socket for the desktop-service stand-ins.
    bool serviceHub = true;
};

class Host {
public:
    static constexpr const char* kModuleID = "K3Container_UINative";
    static constexpr const char* kModuleVersion = "1.0";

    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // dlopen only (start() does it when needed).
    bool load();
    // Loads, then applyResourcesToProcess and initialize; opens the service socket.
    bool start();
    // Closes the service socket (the services exit), then finalize and
    // removeResourcesFromProcess. Queued records are dropped.
    void stop();
    // stop(), then start() as a new life of the module in this process: the
    // module keeps being loaded and gets a fresh instance ID.
    bool restart();
    bool isStarted() const { return m_initialized; }
    // The module asked the application to terminate (the platform's
    // will-terminate notification) since start(): a host finalises the module
    // and ends its run, which the script runner and k3host do.
    bool terminateRequested() const { return m_terminateRequested.load(); }
    const std::string& error() const { return m_error; }

    std::string commandLineXml() const;
    const std::string& dataFolder() const { return m_dataFolder; }
    const std::string& instanceID() const { return m_instanceID; }
    ModuleLoader& module() { return m_module; }

    // Host to module: one processMessage on this thread; the reply is copied and
    // released with the module's release function.
    Reply deliver(const HostMessage& message);
    // The same for a message with the usual addressing; from the business-logic applet by default.
    Reply sendToModule(const std::string& name, const std::string& xmlData = "",
                       const std::string& sourceID = "K3Container_BL");
    // What the module sends lands here; it is traced as the module's.
    Reply route(const HostMessage& message);
    // What the host's own stand-ins send (broadcast deliveries, notification
    // clicks): not traced as the module's; answered now when synchronous, queued
    // to the main loop when asynchronous.
    Reply relay(const HostMessage& message);

    // Stand-ins: applets by ID; "Core", "CmdCtr" and "ProcessExe" by their type.
    StandIn& standIn(const std::string& idOrType);
    StandIn* findStandIn(const std::string& targetType, const std::string& targetID) const;
    // Every stand-in, the host's own among them.
    std::vector<StandIn*> standIns() const;
    // Adds (or replaces) a stand-in; returns it. The typed stand-ins below are
    // the host's own and stay as they are: change their answers with on().
    StandIn& add(std::unique_ptr<StandIn> standIn);
    PreferenceStore& preferences() { return *m_preferences; }
    LocalisationApplet& localisation() { return *m_localisation; }
    CommandCentre& commandCentre() { return *m_commandCentre; }
    TrayNotifications& trayNotifications() { return *m_tray; }
    ServiceHub& services() { return m_hub; }
    // The core with its fixture files, and the HTML view framework "PYX_UIX".
    CoreStandIn& core();
    HtmlViewFramework& htmlViews();
    // The web UI's core applet "K3Container_UICore".
    WebUI& webUI();

    // Puts copies of the built service stand-ins where the module looks for the
    // service: <folder>/ODS/Orbel Desktop Service.app/Contents/MacOS/.
    bool installService(const std::string& folder);
    // The maker's shared desktop-components folder, where the module looks for the
    // service when the host application's own folder has none: the all-users
    // Application Support folder under the platform's system root, then
    // "Orbel/Orbel Desktop Common".
    static std::string desktopCommonFolder();
    static std::string serviceExecutable();  // "Orbel Desktop Service" beside the host (InstallLayout.h)
    static std::string brokerExecutable();   // "OrbelIPCBroker" beside it

    LogSink& log() { return m_log; }
    std::vector<TraceEntry> trace() const;
    void clearTrace();
    // The trace so far, emptied in the same step, so that a record that
    // arrives meanwhile is in either the answer or the next trace.
    std::vector<TraceEntry> takeTrace();
    // Prints the trace as it happens (null stops); see TracePrinter.h.
    void setTraceStream(FILE* stream) { m_printer.setStream(stream); }
    void setTraceOptions(TraceOptions options) { m_printer.setOptions(std::move(options)); }
    TraceOptions traceOptions() const { return m_printer.options(); }
    // Prints what the trace holds back on this thread, so a line of the host's own comes after it.
    void flushTrace() { m_printer.flush(); }
    // An upper-case GUID (the instance ID, created views).
    static std::string newGuid();

    // Replies the host handed to the module that it has not released yet.
    int outstandingReplies() const { return m_outstanding.load(); }
    void outstandingRepliesChanged(int by);
    // Runs the main loop's due tasks (queued records among them) on this thread.
    int pump();

    // The callback table handed to initialize.
    InitializationStructure* callbacks() { return &m_callbacks; }

private:
    friend struct HostCallbacks;
    Reply dispatch(const HostMessage& message);
    void queue(const HostMessage& message);
    bool isModule(const HostMessage& message) const;
    StandIn* receiverOf(const HostMessage& message) const;
    // Keeps the entry; returns its sequence number. A complete one is printed
    // now; one still under way is printed by its caller and finished by answered().
    uint64_t record(TraceEntry entry, bool complete = true);
    // Gives the kept entry its reply and finishes it; returns the entry as it is now.
    TraceEntry answered(TraceEntry entry, const Reply& reply);
    void hostLog(int level, const std::string& text) { m_log.write(level, "k3host", "Host", text); }

    HostOptions m_options;
    std::string m_dataFolder;
    bool m_ownsDataFolder = false;
    std::string m_instanceID;
    std::string m_error;
    ModuleLoader m_module;
    bool m_resourcesApplied = false;
    std::atomic<bool> m_initialized{false};  // read by module and service threads
    std::atomic<bool> m_terminateRequested{false};
    uint64_t m_terminateObserver = 0;
    InitializationStructure m_callbacks{};
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);

    LogSink m_log;
    ServiceHub m_hub;
    mutable std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<StandIn>> m_standIns;
    PreferenceStore* m_preferences = nullptr;
    LocalisationApplet* m_localisation = nullptr;
    CommandCentre* m_commandCentre = nullptr;
    TrayNotifications* m_tray = nullptr;
    std::vector<TraceEntry> m_trace;
    uint64_t m_sequence = 0;
    TracePrinter m_printer;
    std::atomic<int> m_outstanding{0};
};

// The stand-ins every host has, with their default answers (StandardApplets.cpp).
void addStandardStandIns(Host& host);

} // namespace k3host
