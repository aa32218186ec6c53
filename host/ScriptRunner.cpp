#include "host/ScriptRunner.h"

#include "host/SecretMask.h"
#include "platform/Clock.h"

#if __has_include("platform/ScreenDump.h")
#include "platform/ScreenDump.h"
#define K3HOST_HAS_SCREEN_DUMP 1
#endif

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace k3host {
namespace {
bool parseNumber(const std::string& text, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0' && out >= 0;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}
} // namespace

ScriptRunner::ScriptRunner(Host& host, FILE* out) : m_host(host), m_out(out) {}

const char* ScriptRunner::defaultScript() {
    return "@startup\n"
           "@pump 200\n"
           "@wait-service 3000\n"
           "@from K3Container_UICore\n"
           "onDOCReady\n"
           "onDOMReady\n"
           "@pump 200\n"
           "@from K3Container_BL\n"
           "PeriodicRefresh\n"
           "GetOSLocale\n"
           "GetLocalizedString <localize><key>$$$/TSRC/Quit=Quit</key></localize>\n"
           "GetApplicationVersion\n"
           "@ping\n"
           "@screen\n"
           "EnableQuit\n"
           "Quit <data><noQuitDialog>true</noQuitDialog></data>\n";
}

const char* ScriptRunner::syntax() {
    return "  NAME [payload]      deliver NAME with the rest of the line as its payload\n"
           "  @from ID            sender of the following messages (default K3Container_BL)\n"
           "  @startup            deliver \"PreTSRCStartedUp\" with the host's command line\n"
           "  @pump MS            serve the main loop for MS milliseconds\n"
           "  @wait NAME [MS]     serve the main loop until a message NAME has passed since the\n"
           "                      last message line (default 3000)\n"
           "  @wait-service [MS]  serve the main loop until the desktop service reported its start\n"
           "  @service MODE       next service: normal, hang, crash, silent or exit\n"
           "  @advance MS         move the virtual clock on\n"
           "  @ping               one ping cycle: the clock moves 15 s, then wait for the answer\n"
           "  @screen             print what is on screen\n"
           "  @quit               stop\n";
}

uint64_t ScriptRunner::lastSequence() const {
    auto t = m_host.trace();
    return t.empty() ? 0 : t.back().sequence;
}

bool ScriptRunner::passed(const std::string& name, uint64_t after) const {
    for (const auto& e : m_host.trace())
        if (e.sequence > after && e.message.message == name) return true;
    return false;
}

bool ScriptRunner::pumpUntil(const std::function<bool()>& done, long ms) {
    // Real time: the service processes and the module's threads run in it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (m_host.pump() > 0) continue;
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ScriptRunner::printScreen() {
#ifdef K3HOST_HAS_SCREEN_DUMP
    std::fprintf(m_out, "== screen\n%s", k3platform::dumpScreen().c_str());
#else
    std::fprintf(m_out, "== screen: the platform layer has no screen dump yet\n");
#endif
    std::fflush(m_out);
}

bool ScriptRunner::runLine(const std::string& raw) {
    const std::string line = trim(raw);
    if (line.empty() || line[0] == '#') return true;
    std::istringstream in(line);
    std::string word, arg, rest;
    in >> word;
    in >> arg;
    std::getline(in, rest);
    rest = trim(rest);
    auto fail = [&](const std::string& why) {
        std::fprintf(m_out, "error: %s: %s\n", maskSecrets(line).c_str(), why.c_str());
        std::fflush(m_out);
        return false;
    };
    long ms = 0;

    if (word[0] != '@') {
        const auto space = line.find_first_of(" \t");
        const std::string payload = space == std::string::npos ? "" : trim(line.substr(space));
        m_mark = lastSequence();
        m_host.sendToModule(word, payload, m_source);
        return true;
    }
    if (word == "@from") {
        if (arg.empty()) return fail("an applet ID is needed");
        m_source = arg;
    } else if (word == "@startup") {
        m_mark = lastSequence();
        m_host.sendToModule("PreTSRCStartedUp", m_host.commandLineXml(), "Core");
    } else if (word == "@pump") {
        if (!parseNumber(arg, ms)) return fail("milliseconds expected");
        pumpUntil([] { return false; }, ms);
    } else if (word == "@wait") {
        if (arg.empty()) return fail("a message name is needed");
        if (rest.empty()) ms = 3000;
        else if (!parseNumber(rest, ms)) return fail("milliseconds expected");
        if (!pumpUntil([&] { return passed(arg, m_mark); }, ms)) return fail("not seen in time");
    } else if (word == "@wait-service") {
        if (arg.empty()) ms = 3000;
        else if (!parseNumber(arg, ms)) return fail("milliseconds expected");
        const int before = m_host.services().startedCount();
        if (!pumpUntil([&] { return m_host.services().startedCount() > before || before > 0; }, ms))
            return fail("the desktop service did not report its start");
    } else if (word == "@service") {
        ServiceBehaviour b;
        if (!parseBehaviour(arg, b)) return fail("normal, hang, crash, silent or exit expected");
        m_host.services().queueBehaviour(b);
    } else if (word == "@advance") {
        if (!parseNumber(arg, ms)) return fail("milliseconds expected");
        if (!k3platform::Clock::isVirtual()) return fail("the clock is real (k3host --real-time)");
        k3platform::Clock::advance(std::chrono::milliseconds(ms));
    } else if (word == "@ping") {
        const uint64_t from = lastSequence();
        if (k3platform::Clock::isVirtual()) k3platform::Clock::advance(std::chrono::seconds(15));
        const long limit = k3platform::Clock::isVirtual() ? 3000 : 20000;
        if (!pumpUntil([&] { return passed("tsui.app.PingResponse", from); }, limit))
            return fail("no ping answer reached the module");
    } else if (word == "@screen") {
        printScreen();
    } else if (word == "@quit") {
        m_quit = true;
    } else {
        return fail("unknown directive");
    }
    return true;
}

bool ScriptRunner::run(std::istream& in, bool prompt, bool keepGoing) {
    bool ok = true;
    std::string line;
    for (;;) {
        if (prompt) {
            std::fprintf(m_out, "k3host> ");
            std::fflush(m_out);
        }
        if (!std::getline(in, line)) break;
        if (!runLine(line)) {
            ok = false;
            if (!keepGoing) return false;
        }
        if (m_quit) break;
        if (m_host.terminateRequested()) {
            std::fprintf(m_out, "== k3host: the module asked the application to terminate; the run ends\n");
            break;
        }
        // Whatever the message queued runs before the next line.
        m_host.pump();
    }
    return ok;
}

} // namespace k3host
