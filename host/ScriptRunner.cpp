#include "host/ScriptRunner.h"

#include "platform/Clock.h"

#if __has_include("platform/ScreenDump.h")
#include "platform/ScreenDump.h"
#define K3HOST_HAS_SCREEN_DUMP 1
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace k3host {
namespace {
constexpr long kExpectMs = 3000;
constexpr long kSettleMs = 3000;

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
           "  @advance MS         move the virtual clock on, once the module's threads wait (up to 3 s)\n"
           "  @ping               one ping cycle: the clock moves 15 s, then wait for the answer\n"
           "  @screen             print what is on screen\n"
           "  @answer ID MESSAGE REPLY      the stand-in ID (an applet ID, Core, CmdCtr or ProcessExe)\n"
           "                      answers MESSAGE with the rest of the line (\"\" for the empty text)\n"
           "  @answer-file ID MESSAGE FILE  the same with the text of FILE (relative to the script)\n"
           "  @expect NAME        a record NAME has passed since the last message line (waits up to 3 s)\n"
           "  @expect-reply TEXT  the reply to the last message line is TEXT, as the trace shows it\n"
           "                      uncut (on one line, blanks at the ends ignored; \"\" for the\n"
           "                      empty text, (null) for none)\n"
           "  @quit               stop\n"
           "  A failed expectation ends a script run with exit status 1.\n";
}

uint64_t ScriptRunner::lastSequence() const {
    auto t = m_host.trace();
    return t.empty() ? 0 : t.back().sequence;
}

bool ScriptRunner::passed(const std::string& name, uint64_t after) const {
    for (const auto& e : m_host.trace())
        if (e.sequence > after && e.finished && e.message.message == name) return true;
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

void ScriptRunner::advanceClock(std::chrono::milliseconds by) {
    // A jump moves past the deadlines of the module's threads that wait for one:
    // first let every one of them get to its wait, as far as that goes in time.
    pumpUntil([] { return k3platform::Clock::participantsIdle(); }, kSettleMs);
    k3platform::Clock::advance(by);
}

void ScriptRunner::printScreen() {
#ifdef K3HOST_HAS_SCREEN_DUMP
    std::fprintf(m_out, "== screen\n%s", k3platform::dumpScreen().c_str());
#else
    std::fprintf(m_out, "== screen: the platform layer has no screen dump yet\n");
#endif
    std::fflush(m_out);
}

bool ScriptRunner::deliver(const std::string& name, const std::string& payload, const std::string& source) {
    m_mark = lastSequence();
    m_lastMessage = name;
    m_lastReply = m_host.sendToModule(name, payload, source);
    return true;
}

bool ScriptRunner::answer(const std::string& target, const std::string& rest, bool fromFile) {
    const auto space = rest.find_first_of(" \t");
    const std::string message = rest.substr(0, space);
    std::string reply = space == std::string::npos ? "" : trim(rest.substr(space));
    if (target.empty() || message.empty()) return false;
    if (fromFile) {
        if (reply.empty()) return false;
        std::filesystem::path file(reply);
        if (file.is_relative() && !m_baseFolder.empty()) file = std::filesystem::path(m_baseFolder) / file;
        std::ifstream in(file);
        if (!in) return false;
        std::stringstream text;
        text << in.rdbuf();
        reply = text.str();
    } else if (reply.empty()) {
        return false;
    } else if (reply == "\"\"") {
        reply.clear();
    }
    m_host.standIn(target).on(message, reply);
    return true;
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
    // Everything after the first word, as written.
    const auto space = line.find_first_of(" \t");
    const std::string after = space == std::string::npos ? "" : trim(line.substr(space));
    const std::string where = m_lineNumber > 0 ? "line " + std::to_string(m_lineNumber) + ": " : "";
    auto report = [&](const char* kind, const std::string& why) {
        const std::string text = std::string(kind) + ": " + where + line + ": " + why;
        std::fprintf(m_out, "%s\n", TracePrinter::masked(text).c_str());
        std::fflush(m_out);
        m_failed = true;
        return false;
    };
    auto fail = [&](const std::string& why) { return report("error", why); };
    auto unmet = [&](const std::string& why) { return report("expectation failed", why); };
    long ms = 0;

    if (word[0] != '@') return deliver(word, after, m_source);
    if (word == "@from") {
        if (arg.empty()) return fail("an applet ID is needed");
        m_source = arg;
    } else if (word == "@startup") {
        deliver("PreTSRCStartedUp", m_host.commandLineXml(), "Core");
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
        advanceClock(std::chrono::milliseconds(ms));
    } else if (word == "@ping") {
        const uint64_t from = lastSequence();
        if (k3platform::Clock::isVirtual()) advanceClock(std::chrono::seconds(15));
        const long limit = k3platform::Clock::isVirtual() ? 3000 : 20000;
        if (!pumpUntil([&] { return passed("tsui.app.PingResponse", from); }, limit))
            return fail("no ping answer reached the module");
    } else if (word == "@screen") {
        printScreen();
    } else if (word == "@answer" || word == "@answer-file") {
        const bool fromFile = word == "@answer-file";
        if (!answer(arg, rest, fromFile))
            return fail(fromFile ? "a stand-in ID, a message name and a readable file are needed"
                                 : "a stand-in ID, a message name and a reply (\"\" for the empty text) are needed");
    } else if (word == "@expect") {
        if (arg.empty() || !rest.empty()) return fail("one message name is needed");
        const std::string since = m_lastMessage.empty() ? "the start" : "\"" + m_lastMessage + "\"";
        if (!pumpUntil([&] { return passed(arg, m_mark); }, kExpectMs))
            return unmet("no record \"" + arg + "\" since " + since + " (waited " +
                         std::to_string(kExpectMs / 1000) + " s)");
    } else if (word == "@expect-reply") {
        if (after.empty()) return fail("the reply expected is needed (\"\" for the empty text)");
        if (m_lastMessage.empty()) return unmet("no message was delivered yet");
        const std::string got = trim(TracePrinter::replyText(m_lastReply));
        if (got != after) return unmet("the reply to \"" + m_lastMessage + "\" is " + got);
    } else if (word == "@quit") {
        m_quit = true;
    } else {
        return fail("unknown directive");
    }
    return true;
}

void ScriptRunner::reportFailure(const std::string& why) {
    std::fprintf(m_out, "%s\n", TracePrinter::masked("error: " + why).c_str());
    std::fflush(m_out);
    m_failed = true;
}

bool ScriptRunner::readLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    ++m_lineNumber;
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
        if (!readLine(in, line)) break;
        // A line can also fail inside a dialog it opened (the modal responder runs the lines that follow).
        if (!runLine(line) || m_failed) {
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
