/*
 * Builds a private environment around one host: a temporary folder, platform settings that point
 * into it, and the main run loop bound to the test's thread. Messages go through send() to the
 * host, and sent() and delivered() read the host's trace back by direction. Settings, run loop and
 * process filter are shared by the whole process, so the destructor has to undo them.
 */
#include "support/HostHarness.h"

#include "core/HostBoundary.h"
#include "support/FuzzSeeds.h"
#include "platform/Process.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace k3test {

std::string bundleModulePath() { return k3host::ModuleLoader::defaultModulePath(); }

std::string echoModulePath() {
#ifdef K3_ECHO_MODULE_PATH
    return K3_ECHO_MODULE_PATH;
#else
    return "";
#endif
}

HostHarness::HostHarness(HarnessOptions options) {
    // mkdtemp replaces the X's in place, which is why it gets a writable string. If it fails,
    // m_temp stays empty and the destructor removes nothing.
    std::string pattern = (fs::temp_directory_path() / "k3test-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) m_temp = made;
    std::error_code ec;
    for (const char* sub : {"root", "home", "host", "app"}) fs::create_directories(path(sub), ec);
    auto& s = k3platform::settings();
    s.systemRoot = path("root");
    s.homeFolder = path("home");
    s.mainExecutable = path("app/k3host");
    // Drops tasks left in the shared loop before this thread takes it over; send() later compares
    // the calling thread with this binding.
    k3platform::RunLoop::main().clear();
    k3platform::RunLoop::main().bindToCurrentThread();

    k3host::HostOptions hostOptions;
    hostOptions.modulePath = options.modulePath;
    hostOptions.dataFolder = path("host");
    hostOptions.commandLine = options.commandLine;
    hostOptions.serviceHub = options.serviceHub;
    m_host = std::make_unique<k3host::Host>(hostOptions);
    // Tests read the log; only errors reach the test's output.
    m_host->log().setLevel(50);
    // The entry points have to be in place before start() below loads and initializes the module.
    if (options.linkedModule)
        m_host->module().useLinkedModule(HostBoundary::initialize, HostBoundary::processMessage, HostBoundary::finalize,
                                         HostBoundary::applyResourcesToProcess,
                                         HostBoundary::removeResourcesFromProcess, HostBoundary::processCommandLine,
                                         "the test's own module code");
    if (fuzzSeedsWanted()) m_scenario = std::make_unique<FuzzScenario>(options.commandLine);
    if (options.start) m_host->start();
}

HostHarness::~HostHarness() {
    // What reached the module other than through send() (queued records,
    // broadcasts); a test that cleared the trace leaves only the rest.
    writeFuzzSeeds(m_host->trace(), 0);
    if (m_scenario) m_scenario->write();
    // The seeds above still need the host's trace. The settings, the loop and the folder go only
    // after the host, so its teardown runs with them in place.
    m_host.reset();
    if (m_processTableFiltered) k3platform::setProcessTableFilter(nullptr);
    k3platform::RunLoop::main().clear();
    k3platform::RunLoop::main().unbind();
    k3platform::resetSettings();
    std::error_code ec;
    if (!m_temp.empty()) fs::remove_all(m_temp, ec);
}

std::string HostHarness::send(const std::string& name, const std::string& xmlData, const std::string& sourceID) {
    // The trace length before the send is the index of the first entry the send adds.
    const size_t traced = fuzzSeedsWanted() ? m_host->trace().size() : 0;
    k3host::Reply reply = m_host->sendToModule(name, xmlData, sourceID);
    if (fuzzSeedsWanted()) {
        const std::vector<k3host::TraceEntry> trace = m_host->trace();
        const k3platform::RunLoop& loop = k3platform::RunLoop::main();
        // With an unbound loop there is no main thread to differ from, so the send counts as a
        // main-thread one.
        const bool secondThread = loop.isBound() && !loop.isLoopThread();
        writeFuzzSeeds(trace, traced, secondThread);
        // The scenario gets a step only if the first new entry is a delivery to the module.
        if (m_scenario && traced < trace.size() && trace[traced].direction == k3host::Direction::ToModule)
            m_scenario->sent(*m_host, trace[traced].message, secondThread);
    }
    return reply ? *reply : "(null)";
}

std::string HostHarness::startUp() { return send("PreTSRCStartedUp", m_host->commandLineXml(), "Core"); }

int HostHarness::pump() { return m_host->pump(); }

// The condition is tested before any pumping, so one that already holds runs no tasks. The
// deadline is looked at only after a pump that ran nothing, so a steady flow of due tasks can
// carry the wait past the limit. At the deadline the condition gets one last test.
bool HostHarness::pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (m_host->pump() > 0) continue;
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {
// Returns copies in trace order; an empty name matches every message.
std::vector<k3host::HostMessage> select(const k3host::Host& host, k3host::Direction d, const std::string& name) {
    std::vector<k3host::HostMessage> out;
    for (const auto& e : host.trace())
        if (e.direction == d && (name.empty() || e.message.message == name)) out.push_back(e.message);
    return out;
}
} // namespace

std::vector<k3host::HostMessage> HostHarness::sent(const std::string& name) const {
    return select(*m_host, k3host::Direction::FromModule, name);
}

std::vector<k3host::HostMessage> HostHarness::delivered(const std::string& name) const {
    return select(*m_host, k3host::Direction::ToModule, name);
}

void HostHarness::countOwnServicesOnly() {
    const std::string mine = "--hostSocket=" + m_host->services().socketPath();
    // The filter outlives this call, so it holds its own copy of the socket argument. A process
    // whose arguments cannot be read is left out.
    k3platform::setProcessTableFilter([mine](pid_t pid) {
        std::string area;
        return k3platform::processArgumentArea(pid, area) && area.find(mine) != std::string::npos;
    });
    m_processTableFiltered = true;
}

void HostHarness::answer(const std::string& receiver, const std::string& message, const std::string& reply) {
    m_host->standIn(receiver).on(message, reply);
}

} // namespace k3test
