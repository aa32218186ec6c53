#include "host/Host.h"

#include "host/CoreStandIn.h"
#include "host/HostXml.h"
#include "host/HtmlViewFramework.h"
#include "host/InstallLayout.h"
#include "host/WebUI.h"
#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace k3host {
namespace {
// The C callbacks get no context argument, so this is how they reach the Host. start() claims the
// slot and the destructor gives it up; stop() leaves it set, so calls made during finalize still
// arrive.
std::atomic<Host*> g_current{nullptr};

// mkdtemp overwrites the six X characters in place, so it needs a writable buffer ending in a null
// byte, not the string's constant text. The result is empty when no folder could be made.
std::string makeTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "k3host-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return "";
    return buf.data();
}

// The module's folder: the bundle root when the library sits in Contents/MacOS.
std::string appletDir(const std::string& modulePath) {
    // For /a/K3.bundle/Contents/MacOS/K3 the result is /a/K3.bundle; for /a/lib/k3.so it is
    // /a/lib. Both folder names must match, so a lone MacOS folder is not taken for a bundle.
    fs::path p = fs::absolute(modulePath).parent_path();
    if (p.filename() == "MacOS" && p.parent_path().filename() == "Contents") return p.parent_path().parent_path().string();
    return p.string();
}

// Messages to the module that carry a credential, or whose reply does: the
// applets the host stands in for send them with logging off.
bool carriesCredential(const std::string& message) {
    // Compared by exact text, upper and lower case included. sendToModule() turns logging off for
    // a match, so a new message that carries a credential has to be added here.
    static const char* const kNames[] = {"GetUserProfileXml", "UpdateUserProfileXml", "onNetworkPreferencesResponse",
                                         "GetNetworkPreferences", "ProxyDialogSubmitClick", "OXMSignInEventHandle"};
    return std::find(std::begin(kNames), std::end(kNames), message) != std::end(kNames);
}

// The module calls this to give back a reply from send(). It must use free() because the copy came
// from malloc(); a null pointer is refused without touching the count.
bool hostFreeReply(const void* reply) {
    if (!reply) return false;
    std::free(const_cast<void*>(reply));
    if (Host* host = g_current.load()) host->outstandingRepliesChanged(-1);
    return true;
}
} // namespace

// The C functions of the callback table; they find the active Host.
struct HostCallbacks {
    // The module receives a malloc'ed copy because the Reply ends with this call. A missing reply
    // gives a null pointer and no release function, while an empty one gives a one-byte buffer
    // that must still be released. The reply "ok" takes three bytes with its null.
    static const char* send(const MessageStruct* wire, FreeReplyFn* release) {
        if (release) *release = nullptr;
        Host* host = g_current.load();
        if (!host || !wire) return nullptr;
        HostMessage m = HostMessage::fromStruct(wire);
        Reply reply = host->route(m);
        if (!reply) return nullptr;
        char* copy = static_cast<char*>(std::malloc(reply->size() + 1));
        if (!copy) return nullptr;
        std::memcpy(copy, reply->c_str(), reply->size() + 1);
        host->m_outstanding.fetch_add(1);
        if (release) *release = &hostFreeReply;
        return copy;
    }

    // Formats the module's text the way printf does. The two unnamed string arguments are ignored,
    // and a null format logs an empty text.
    static void log(int level, const char* module, const char* category, const char*, const char*,
                    const char* format, ...) {
        Host* host = g_current.load();
        if (!host) return;
        std::string text;
        if (format) {
            va_list args;
            va_start(args, format);
            // The first vsnprintf uses up args, so the copy for a second pass has to be made
            // before it.
            va_list again;
            va_copy(again, args);
            char small[512];
            int n = std::vsnprintf(small, sizeof(small), format, args);
            // n is the full length without the null byte: 511 characters still fit the small
            // buffer, while 512 need a second pass into 513 bytes. A negative n, a formatting
            // error, leaves the text empty.
            if (n >= static_cast<int>(sizeof(small))) {
                std::vector<char> big(static_cast<size_t>(n) + 1);
                std::vsnprintf(big.data(), big.size(), format, again);
                text.assign(big.data(), static_cast<size_t>(n));
            } else if (n > 0) {
                text.assign(small, static_cast<size_t>(n));
            }
            va_end(again);
            va_end(args);
        }
        host->m_log.write(level, module ? module : "", category ? category : "", text);
    }
};

Host::Host(HostOptions options)
    : m_options(std::move(options)),
      m_dataFolder(m_options.dataFolder.empty() ? makeTempFolder() : m_options.dataFolder),
      m_ownsDataFolder(m_options.dataFolder.empty()),
      m_instanceID(newGuid()),
      m_hub(m_dataFolder + "/host.sock") {
    std::error_code ec;
    fs::create_directories(m_dataFolder, ec);
    m_callbacks.sendMessage = &HostCallbacks::send;
    m_callbacks.logMessage = &HostCallbacks::log;

    auto prefs = std::make_unique<PreferenceStore>(m_dataFolder);
    m_preferences = prefs.get();
    add(std::move(prefs));
    auto loc = std::make_unique<LocalisationApplet>(m_dataFolder);
    m_localisation = loc.get();
    add(std::move(loc));
    // Captured by value, so the callback can test the flag without touching the Host.
    auto alive = m_alive;
    auto cc = std::make_unique<CommandCentre>(m_hub, [this, alive](const Subscription& s, const HostMessage& m) {
        if (!alive->load()) return;
        // Types registered for delivery off the main thread go out on the
        // publishing thread; the rest through the main loop.
        if (!s.viaMainThread || k3platform::RunLoop::main().isLoopThread()) {
            // Clearing isAsync on a copy makes relay() dispatch at once on this thread instead of
            // queuing.
            HostMessage now = m;
            now.isAsync = false;
            relay(now);
        } else {
            relay(m);
        }
    });
    m_commandCentre = cc.get();
    add(std::move(cc));
    auto tray = std::make_unique<TrayNotifications>([this](const HostMessage& m) { return relay(m); });
    m_tray = tray.get();
    add(std::move(tray));
    addStandardStandIns(*this);
}

// The text form is 36 characters, so the buffer needs 37 with the null byte.
std::string Host::newGuid() {
    uuid_t id;
    uuid_generate(id);
    char text[37];
    uuid_unparse_upper(id, text);
    return text;
}

// The module is finalized while the Host can still answer its callbacks; then the slot is cleared,
// but just when it holds this Host. A data folder named in the options is kept.
Host::~Host() {
    stop();
    Host* self = this;
    g_current.compare_exchange_strong(self, nullptr);
    if (m_ownsDataFolder && !m_dataFolder.empty()) {
        std::error_code ec;
        fs::remove_all(m_dataFolder, ec);
    }
}

void Host::outstandingRepliesChanged(int by) { m_outstanding.fetch_add(by); }

// Missing exports are logged and do not fail the load.
bool Host::load() {
    if (m_module.isLoaded()) return true;
    // Not logged: the caller reports error() (k3host once, with its usage line).
    if (!m_module.load(m_options.modulePath)) {
        m_error = m_module.error();
        return false;
    }
    if (!m_module.missingGlobals().empty()) hostLog(40, "the module does not export " + m_module.missingGlobals());
    return true;
}

// Claims the process-wide slot before loading, because the module may call back as soon as
// initialize runs. A second start() of a running Host returns true at once. When the slot is
// taken, the exchange puts its holder into expected, so a Host that already holds it after stop()
// passes.
bool Host::start() {
    if (m_initialized) return true;
    Host* expected = nullptr;
    if (!g_current.compare_exchange_strong(expected, this) && expected != this) {
        m_error = "another host is active in this process";
        return false;
    }
    if (!load()) return false;
    m_alive->store(true);
    m_terminateRequested = false;
    // Posted on the thread that asked (inside a delivery): only noted here; the
    // run that delivered the message ends once it returns.
    m_terminateObserver = k3platform::NotificationCenter::defaultCenter().addObserver(
        k3platform::kAppWillTerminate, nullptr, [this](const k3platform::Notification&) {
            // exchange() returns the old value, so a repeated request is logged once per start.
            if (!m_terminateRequested.exchange(true)) hostLog(30, "the module asked the application to terminate");
        });
    // A socket that cannot be opened is logged and the start goes on without it.
    if (m_options.serviceHub && !m_hub.start({[this](int) { m_commandCentre->publish("any.odcs.app.Launched", "", "ODCS"); },
                                               [this](int) { m_commandCentre->publish("tsui.app.PingResponse", "", "ODCS"); }}))
        hostLog(40, "cannot open the service socket " + m_hub.socketPath());
    m_module.applyResourcesToProcess();
    m_resourcesApplied = true;
    const std::string commandLine = commandLineXml();
    const int result = m_module.initialize(commandLine.c_str(), &m_callbacks);
    // A non-zero answer is logged and the start still counts, so stop() will call finalize.
    if (result != 0) hostLog(40, "initialize answered " + std::to_string(result));
    // Set after initialize returns: until then deliver() answers nothing to messages meant for the
    // module.
    m_initialized = true;
    return true;
}

// Undoes start() in reverse order, each guarded step just when its flag shows it was done. The
// module stays loaded, which lets restart() initialize it again.
void Host::stop() {
    if (m_terminateObserver) {
        k3platform::NotificationCenter::defaultCenter().removeObserver(m_terminateObserver);
        m_terminateObserver = 0;
    }
    m_hub.stop();
    if (m_initialized) {
        m_module.finalize();
        m_initialized = false;
    }
    if (m_resourcesApplied) {
        m_module.removeResourcesFromProcess();
        m_resourcesApplied = false;
    }
    // Cleared last, so records queued during finalize can still run if the loop turns before this
    // point; a task that runs while the flag is false does nothing.
    m_alive->store(false);
}

// The new ID must be set between the two calls, because start() writes it into the command line.
// Messages that still name the old ID no longer match isModule().
bool Host::restart() {
    stop();
    m_instanceID = newGuid();
    return start();
}

std::string Host::commandLineXml() const {
    std::vector<std::pair<std::string, std::string>> elements = {
        {"appletID", kModuleID},
        {"appletVersion", kModuleVersion},
        {"appletInstanceID", m_instanceID},
        {"appletDIR", appletDir(ModuleLoader::resolveModulePath(m_options.modulePath))},
        {"isHighDPI", "false"},
        {"onOSstartup", "false"},
        {"closeWindow", "false"},
        {"showwindow", "true"},
        {"userGuid", ""},
        {"hostSocket", m_hub.socketPath()},
    };
    // An option replaces the element of the same name in place, and a new name is appended.
    // Appended ones are searched too, so x=1 followed by x=2 gives a single x with the value 2.
    for (const auto& [name, value] : m_options.commandLine) {
        bool replaced = false;
        for (auto& e : elements) {
            if (e.first == name) {
                e.second = value;
                replaced = true;
            }
        }
        if (!replaced) elements.emplace_back(name, value);
    }
    std::string xml = "<CommandLineArguments>";
    for (const auto& [name, value] : elements) xml += HostXml::element(name, value);
    return xml + "</CommandLineArguments>";
}

// Messages for a module that is not initialized are traced with the receiver "none" and get no
// reply.
Reply Host::deliver(const HostMessage& message) {
    TraceEntry entry;
    entry.direction = Direction::ToModule;
    entry.message = message;
    entry.receiver = "module";
    if (!m_initialized || !m_module.processMessage) {
        entry.receiver = "none";
        record(std::move(entry));
        return std::nullopt;
    }
    // Kept and printed before the module runs, so what it sends meanwhile follows it.
    entry.sequence = record(entry, false);
    m_printer.deliveryBegins(entry);
    WireMessage wire(message);
    FreeReplyFn release = nullptr;
    const char* text = m_module.processMessage(wire.get(), &release);
    entry.releaseGiven = release != nullptr;
    Reply reply;
    {
        // Handed back to the module even when the copy cannot be made.
        const auto handBack = [release](const char* t) { if (release) release(t); };
        // unique_ptr skips its deleter for a null pointer, so the release function is called just
        // for real text, after the copy below is made.
        const std::unique_ptr<const char, decltype(handBack)> held(text, handBack);
        if (text) reply = std::string(text);
    }
    m_printer.deliveryEnds(answered(std::move(entry), reply));
    return reply;
}

Reply Host::sendToModule(const std::string& name, const std::string& xmlData, const std::string& sourceID) {
    HostMessage m;
    m.targetType = "Applet";
    m.targetID = kModuleID;
    m.targetVersion = kModuleVersion;
    m.targetInstanceID = m_instanceID;
    m.sourceID = sourceID;
    m.sourceVersion = "1.0";
    m.message = name;
    m.xmlData = xmlData;
    m.enableLog = !carriesCredential(name);
    return deliver(m);
}

// An empty version or instance ID matches any; the target ID must be exact.
bool Host::isModule(const HostMessage& m) const {
    return m.targetType == "Applet" && m.targetID == kModuleID &&
           (m.targetVersion.empty() || m.targetVersion == kModuleVersion) &&
           (m.targetInstanceID.empty() || m.targetInstanceID == m_instanceID);
}

// The receiver found here is for the trace alone; dispatch() looks it up again. A synchronous
// message from the module to itself leaves two entries, such as 7 here and 8 from deliver(), and 7
// is finished after 8.
Reply Host::route(const HostMessage& message) {
    TraceEntry entry;
    entry.direction = Direction::FromModule;
    entry.message = message;
    if (isModule(message)) entry.receiver = "module";
    else if (StandIn* s = receiverOf(message))
        entry.receiver = s->id().empty() ? s->targetType() : s->id();
    else entry.receiver = "none";

    // The command centre does not run on the host's main loop: it takes
    // asynchronous records at once, on the sender's thread, so that a
    // subscription is in place before the broadcast it is for.
    if (message.isAsync && message.targetType == "CmdCtr") {
        record(std::move(entry));
        dispatch(message);
        return std::nullopt;
    }
    if (message.isAsync) {
        entry.queued = true;
        record(std::move(entry));
        queue(message);
        return std::nullopt;
    }
    // Recorded before the answer as well, so a re-entrant delivery shows in order.
    entry.sequence = record(entry, false);
    Reply reply = dispatch(message);
    m_printer.recorded(answered(std::move(entry), reply));
    return reply;
}

Reply Host::relay(const HostMessage& message) {
    if (!message.isAsync) return dispatch(message);
    queue(message);
    return std::nullopt;
}

void Host::queue(const HostMessage& message) {
    // A task that outlives the Host's start finds it stopped and does nothing.
    auto alive = m_alive;
    // The message is copied into the task, since the sender's copy may be gone when the loop runs
    // it.
    k3platform::RunLoop::main().post([this, alive, message] {
        if (alive->load()) dispatch(message);
    });
}

Reply Host::dispatch(const HostMessage& message) {
    if (isModule(message)) return deliver(message);
    StandIn* s = receiverOf(message);
    if (!s) {
        hostLog(40, "no receiver for " + message.targetText() + " message " + message.message);
        return std::nullopt;
    }
    return s->receive(message);
}

CoreStandIn& Host::core() { return dynamic_cast<CoreStandIn&>(standIn("Core")); }

WebUI& Host::webUI() { return dynamic_cast<WebUI&>(standIn("K3Container_UICore")); }

HtmlViewFramework& Host::htmlViews() { return dynamic_cast<HtmlViewFramework&>(standIn("PYX_UIX")); }

// Applets are keyed by ID, as "Applet|PYX_UIX"; other types by type alone, as "Core|", so their
// target ID is ignored. The map keeps ownership, and the pointer is good until add() replaces that
// entry.
StandIn* Host::findStandIn(const std::string& targetType, const std::string& targetID) const {
    std::lock_guard lock(m_mutex);
    auto it = m_standIns.find(targetType == "Applet" ? "Applet|" + targetID : targetType + "|");
    return it == m_standIns.end() ? nullptr : it->second.get();
}

std::vector<StandIn*> Host::standIns() const {
    std::lock_guard lock(m_mutex);
    std::vector<StandIn*> all;
    for (const auto& [key, standIn] : m_standIns) all.push_back(standIn.get());
    return all;
}

StandIn* Host::receiverOf(const HostMessage& m) const {
    StandIn* s = findStandIn(m.targetType, m.targetID);
    // Applets are addressed by version too; the host's own receivers have none.
    if (s && m.targetType == "Applet" && !m.targetVersion.empty() && m.targetVersion != s->version()) return nullptr;
    return s;
}

// A type name wins over an applet ID of the same spelling.
StandIn& Host::standIn(const std::string& idOrType) {
    if (StandIn* s = findStandIn(idOrType, "")) return *s;
    if (StandIn* s = findStandIn("Applet", idOrType)) return *s;
    // An applet nobody set up yet: it starts recording from now on.
    return add(std::make_unique<StandIn>("Applet", idOrType));
}

StandIn& Host::add(std::unique_ptr<StandIn> standIn) {
    const std::string key =
        standIn->targetType() == "Applet" ? "Applet|" + standIn->id() : standIn->targetType() + "|";
    std::unique_lock lock(m_mutex);
    auto& slot = m_standIns[key];
    // Other code holds raw pointers to these four, which replacing them would leave dangling.
    const StandIn* own[] = {m_preferences, m_localisation, m_commandCentre, m_tray};
    if (slot && std::find(std::begin(own), std::end(own), slot.get()) != std::end(own)) {
        lock.unlock();
        hostLog(40, "the host's own stand-in " + key + " stays; change its answers with on()");
        return *slot;
    }
    slot = std::move(standIn);
    return *slot;
}

std::string Host::serviceExecutable() { return InstallLayout::servicesFolder() + "/Orbel Desktop Service"; }

std::string Host::brokerExecutable() { return InstallLayout::servicesFolder() + "/OrbelIPCBroker"; }

std::string Host::desktopCommonFolder() {
    std::string support;
    if (!k3platform::findFolder(k3platform::FolderDomain::AllUsers, k3platform::FolderType::ApplicationSupport, support))
        return "";
    return support + "/Orbel/Orbel Desktop Common";
}

// Stops at the first failure and leaves what was copied so far. An empty folder is refused, so the
// empty result of desktopCommonFolder() can be passed straight in.
bool Host::installService(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    const fs::path macos = fs::path(folder) / "ODS" / "Orbel Desktop Service.app" / "Contents" / "MacOS";
    fs::create_directories(macos, ec);
    if (ec) return false;
    // Copies, not links: a running service's executable (/proc/PID/exe) then lies
    // in this folder, so processes of one test folder can be told from another's.
    for (const std::string& exe : {serviceExecutable(), brokerExecutable()}) {
        fs::copy_file(exe, macos / fs::path(exe).filename(), fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
    }
    return true;
}

// Number and position are given under one lock, so the trace stays sorted by sequence. Printing
// comes after the lock is released.
uint64_t Host::record(TraceEntry entry, bool complete) {
    entry.finished = complete;
    {
        std::lock_guard lock(m_mutex);
        entry.sequence = ++m_sequence;
        m_trace.push_back(entry);
    }
    if (complete) m_printer.recorded(entry);
    return entry.sequence;
}

// Searches from the end, where a recent entry sits. If the trace was emptied meanwhile, nothing
// matches, but the returned entry still carries the reply for printing.
TraceEntry Host::answered(TraceEntry entry, const Reply& reply) {
    entry.reply = reply;
    entry.finished = true;
    std::lock_guard lock(m_mutex);
    for (auto it = m_trace.rbegin(); it != m_trace.rend(); ++it) {
        if (it->sequence == entry.sequence) {
            it->reply = reply;
            it->releaseGiven = entry.releaseGiven;
            it->finished = true;
            break;
        }
    }
    return entry;
}

std::vector<TraceEntry> Host::trace() const {
    std::lock_guard lock(m_mutex);
    return m_trace;
}

// The sequence counter goes on, so an entry still under way cannot be mistaken for a later one.
void Host::clearTrace() {
    std::lock_guard lock(m_mutex);
    m_trace.clear();
}

std::vector<TraceEntry> Host::takeTrace() {
    std::vector<TraceEntry> taken;
    std::lock_guard lock(m_mutex);
    taken.swap(m_trace);
    return taken;
}

int Host::pump() { return k3platform::RunLoop::main().runPending(); }

} // namespace k3host
