/*
 * Runs a line-based script against the host: a plain line delivers a message to the module, and a
 * line starting with "@" drives the clock, sets up answers or checks what passed. run() reads
 * lines and hands them to runLine(), which reports a failure to the error stream and sets
 * m_failed. Checks look at a window of the trace that openWindow() starts just before an action,
 * so what happens during the action counts too. Waiting goes through pumpUntil(), which keeps
 * serving the main loop meanwhile.
 */
#include "host/ScriptRunner.h"

#include "host/NearestName.h"
#include "platform/Clock.h"

#if __has_include("platform/ScreenDump.h")
#include "platform/ScreenDump.h"
// Lets printScreen() build with or without the platform's dump header.
#define K3HOST_HAS_SCREEN_DUMP 1
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace k3host {
namespace {
// The failure text of "@expect" prints this as whole seconds, and syntax() states 3 s in words, so
// a change here needs one there.
constexpr long kExpectMs = 3000;
constexpr long kSettleMs = 3000;
// Compared with the whole reply text, so this must match the module's wording exactly.
constexpr const char* kNotHandled = "MethodNotFoundError";

// The words that answer a dialog: a line of its own only while one is open.
const std::set<std::string> kDialogWords = {"press", "type", "pick", "cancel", "close", "stop"};

bool parseNumber(const std::string& text, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number that is not negative: "200" passes, while "200ms" stops at
    // the "m" and "-5" is below zero, so both fail.
    return end && *end == '\0' && out >= 0;
}

std::string trim(const std::string& s) {
    // The carriage return is in the set so that scripts with Windows line ends work; getline has
    // already removed the newline.
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}
} // namespace

ScriptRunner::ScriptRunner(Host& host, FILE* out, FILE* err) : m_host(host), m_out(out), m_err(err) {}

const char* ScriptRunner::defaultScript() {
    return "@startup\n"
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
    return "  NAME [payload]      deliver NAME with the rest of the line as its payload; a name\n"
           "                      the module does not handle fails (k3host --allow-unknown sends it)\n"
           "  @from ID            sender of the following messages (default K3Container_BL)\n"
           "  @startup            deliver \"PreTSRCStartedUp\" with the host's command line\n"
           "  @pump MS            serve the main loop for MS milliseconds\n"
           "  @wait NAME [MS]     serve the main loop until a record NAME has passed in the window\n"
           "                      (default 3000)\n"
           "  @wait-service [MS]  serve the main loop until the desktop service reported a start in\n"
           "                      the window\n"
           "  @service MODE       next service: normal, hang, crash, silent or exit\n"
           "  @advance MS         move the virtual clock on, once the module's threads wait (up to 3 s)\n"
           "  @ping               one ping cycle: the clock moves 15 s, then wait for the answer\n"
           "  @screen             print what is on screen\n"
           "  @answer ID MESSAGE REPLY      the stand-in ID (an applet ID, Core, CmdCtr or ProcessExe)\n"
           "                      answers MESSAGE with the rest of the line (\"\" for the empty text)\n"
           "  @answer-file ID MESSAGE FILE  the same with the text of FILE (relative to the script)\n"
           "  @expect NAME [to=ID] [has=TEXT]  a record NAME has passed in the window (waits up to\n"
           "                      3 s), sent to target ID ID, with a payload that contains TEXT (the\n"
           "                      rest of the line, compared on one line as the trace shows it)\n"
           "  @expect-reply TEXT  the reply to the last message line is TEXT, as the trace shows it\n"
           "                      uncut (on one line, blanks at the ends ignored; \"\" for the\n"
           "                      empty text, (null) for none)\n"
           "  @quit               stop\n"
           "  The window of @expect, @wait and @wait-service begins at the last line that delivered\n"
           "  a message (@startup too) or moved or served the clock (@advance, @ping, @pump).\n"
           "  A failed line ends a script run with exit status 1; its reason goes to standard error.\n";
}

bool ScriptRunner::isDialogWord(const std::string& word) { return kDialogWords.count(word) > 0; }

uint64_t ScriptRunner::lastSequence() const {
    auto t = m_host.trace();
    // Zero stands for an empty trace. Callers look for sequences strictly above the returned
    // value, so the newest record itself falls outside the window.
    return t.empty() ? 0 : t.back().sequence;
}

bool ScriptRunner::passed(const std::function<bool(const TraceEntry&)>& matches, uint64_t after) const {
    for (const auto& e : m_host.trace())
        if (e.sequence > after && e.finished && matches(e)) return true;
    return false;
}

void ScriptRunner::openWindow(const std::string& word) {
    // Call this before the action, not after it: records and service starts that the action causes
    // at once would otherwise lie outside the window. The service count is kept as well because
    // "@wait-service" compares counts, not trace records.
    m_window = {lastSequence(), m_host.services().startedCount(), m_lineNumber, word};
}

std::string ScriptRunner::windowText() const {
    if (m_window.word.empty()) return "the start";
    if (m_window.line == 0) return "\"" + m_window.word + "\"";
    return "line " + std::to_string(m_window.line) + " (" + m_window.word + ")";
}

bool ScriptRunner::json() const { return m_host.traceOptions().format == TraceOptions::Format::Json; }

void ScriptRunner::print(const Json::Value& object, const std::string& text) {
    // Flushed first, so trace output still pending comes before this line and the order on screen
    // follows the order of events.
    m_host.flushTrace();
    const std::string line = json() ? TracePrinter::jsonText(object) : text;
    std::fprintf(m_out, "%s\n", TracePrinter::masked(line).c_str());
    std::fflush(m_out);
}

void ScriptRunner::prompt(const std::string& text) {
    m_host.flushTrace();
    // In JSON mode the prompt goes to the error stream, so the output holds nothing but JSON
    // lines.
    FILE* to = json() ? m_err : m_out;
    std::fprintf(to, "%s", text.c_str());
    std::fflush(to);
}

bool ScriptRunner::pumpUntil(const std::function<bool()>& done, long ms) {
    // Real time: the service processes and the module's threads run in it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        // Work that ran may have met the condition, so it is tested again at once, without
        // sleeping.
        if (m_host.pump() > 0) continue;
        // One last test at the deadline, for a condition that another thread met since the loop's
        // own test.
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ScriptRunner::advanceClock(std::chrono::milliseconds by) {
    // A jump moves past the deadlines of the module's threads that wait for one:
    // first let every one of them get to its wait, as far as that goes in time.
    pumpUntil([] { return k3platform::Clock::participantsIdle(); }, kSettleMs);
    // Runs even when the threads did not settle within kSettleMs: the result of the wait is not
    // used, so a busy thread delays the jump but cannot block it.
    k3platform::Clock::advance(by);
}

void ScriptRunner::printScreen() {
#ifdef K3HOST_HAS_SCREEN_DUMP
    std::string dump = k3platform::dumpScreen();
    // print() adds a newline of its own; without this the dump would end in a blank line.
    if (!dump.empty() && dump.back() == '\n') dump.pop_back();
#else
    const std::string dump = "(the platform layer has no screen dump yet)";
#endif
    Json::Value screen(Json::objectValue);
    screen["kind"] = "screen";
    screen["text"] = dump;
    print(screen, "== screen\n" + dump);
}

bool ScriptRunner::deliver(const std::string& name, const std::string& payload, const std::string& source) {
    // Opened before sending, so messages the module sends while it handles this one are inside the
    // window.
    openWindow(name);
    m_lastMessage = name;
    m_lastReply = m_host.sendToModule(name, payload, source);
    // Assumed until the trace says otherwise; "@expect-reply" uses it to decide whether the real
    // reply may be shown.
    m_lastLogged = true;
    const auto trace = m_host.trace();
    // Searched from the newest record back to the start of the window, so an earlier delivery of
    // the same name is not mistaken for this one.
    for (auto it = trace.rbegin(); it != trace.rend() && it->sequence > m_window.sequence; ++it) {
        if (it->direction == Direction::ToModule && it->message.message == name) {
            m_lastLogged = it->message.enableLog;
            break;
        }
    }
    return true;
}

std::string ScriptRunner::notHandled(const std::string& name) const {
    // An empty result means that no handled name is close enough, and the hint then points to the
    // full list.
    const std::string nearest = nearestName(name, m_handledNames);
    const std::string hint = nearest.empty() ? "k3host --list-messages lists the names it handles"
                                             : "did you mean \"" + nearest + "\"?";
    return "the module does not handle \"" + name + "\" (" + kNotHandled + "): " + hint +
           " (k3host --allow-unknown sends such a name on purpose)";
}

bool ScriptRunner::answer(const std::string& target, const std::string& rest, bool fromFile) {
    // Splits "GetOSLocale en_US" into the message "GetOSLocale" and the reply "en_US". Without a
    // blank the reply stays empty, which is refused below.
    const auto space = rest.find_first_of(" \t");
    const std::string message = rest.substr(0, space);
    std::string reply = space == std::string::npos ? "" : trim(rest.substr(space));
    if (target.empty() || message.empty()) return false;
    if (fromFile) {
        if (reply.empty()) return false;
        std::filesystem::path file(reply);
        // A relative name is taken from the script's folder when one is set, otherwise from the
        // current directory.
        if (file.is_relative() && !m_baseFolder.empty()) file = std::filesystem::path(m_baseFolder) / file;
        std::ifstream in(file);
        if (!in) return false;
        std::stringstream text;
        text << in.rdbuf();
        // The content is used whole, line ends included, and may be empty. It is read now, so
        // later edits to the file have no effect on this answer.
        reply = text.str();
    } else if (reply.empty()) {
        // A forgotten reply is an error; an empty one has to be written as two quotes, which the
        // next branch turns into the empty text.
        return false;
    } else if (reply == "\"\"") {
        reply.clear();
    }
    m_host.standIn(target).on(message, reply);
    return true;
}

bool ScriptRunner::runLine(const std::string& raw) {
    const std::string line = trim(raw);
    // Blank lines and comments succeed without touching the window or the last reply.
    if (line.empty() || line[0] == '#') return true;
    std::istringstream in(line);
    std::string word, arg, rest;
    in >> word;
    in >> arg;
    // For "@expect Quit to=Core has=a b" the word is "@expect", arg is "Quit" and rest is "to=Core
    // has=a b". Parts that are not there stay empty.
    std::getline(in, rest);
    rest = trim(rest);
    // Everything after the first word, as written.
    const auto space = line.find_first_of(" \t");
    // Message payloads and "@expect-reply" use this form because it keeps the blanks inside the
    // text, which splitting into words would lose.
    const std::string after = space == std::string::npos ? "" : trim(line.substr(space));
    const std::string where = m_lineNumber > 0 ? "line " + std::to_string(m_lineNumber) + ": " : "";
    // Returns false so that a branch can report and leave in one statement. The text is masked
    // because the script line itself may hold a token or password.
    auto report = [&](const char* kind, const std::string& why) {
        const std::string text = std::string(kind) + ": " + where + line + ": " + why;
        std::fprintf(m_err, "%s\n", TracePrinter::masked(text).c_str());
        std::fflush(m_err);
        m_failed = true;
        return false;
    };
    auto fail = [&](const std::string& why) { return report("error", why); };
    auto unmet = [&](const std::string& why) { return report("expectation failed", why); };
    auto handled = [&] {
        // Only the exact not-handled reply fails the line; a missing reply counts as handled.
        if (m_allowUnknown || !m_lastReply || *m_lastReply != kNotHandled) return true;
        return fail(notHandled(m_lastMessage));
    };
    long ms = 0;

    // Tested before the message branch, or a stray "close" would be sent to the module as a
    // message name.
    if (isDialogWord(word))
        return fail("no dialog is open to answer (a dialog's answer goes right after the message that opens it)");
    if (word[0] != '@') {
        deliver(word, after, m_source);
        return handled();
    }
    if (word == "@from") {
        if (arg.empty()) return fail("an applet ID is needed");
        m_source = arg;
    } else if (word == "@startup") {
        // The sender is given for this one delivery; m_source, set by "@from", stays as it was.
        deliver("PreTSRCStartedUp", m_host.commandLineXml(), "Core");
        return handled();
    } else if (word == "@pump") {
        if (!parseNumber(arg, ms)) return fail("milliseconds expected");
        openWindow(word);
        // The condition is never met, so the loop is served until the time is up, and running out
        // of time is no failure here.
        pumpUntil([] { return false; }, ms);
    } else if (word == "@wait") {
        if (arg.empty()) return fail("a message name is needed");
        if (rest.empty()) ms = 3000;
        else if (!parseNumber(rest, ms)) return fail("milliseconds expected");
        // No new window is opened, so a record that passed since the last action satisfies the
        // wait at once.
        if (!pumpUntil([&] { return passed([&](const TraceEntry& e) { return e.message.message == arg; },
                                           m_window.sequence); },
                       ms))
            return fail("no record \"" + arg + "\" since " + windowText() + " in time");
    } else if (word == "@wait-service") {
        if (arg.empty()) ms = 3000;
        else if (!parseNumber(arg, ms)) return fail("milliseconds expected");
        // Compared with the count taken when the window opened, so a start reported before this
        // line was reached still counts.
        if (!pumpUntil([&] { return m_host.services().startedCount() > m_window.serviceStarts; }, ms))
            return fail("the desktop service reported no start since " + windowText());
    } else if (word == "@service") {
        ServiceBehaviour b;
        if (!parseBehaviour(arg, b)) return fail("normal, hang, crash, silent or exit expected");
        m_host.services().queueBehaviour(b);
    } else if (word == "@advance") {
        if (!parseNumber(arg, ms)) return fail("milliseconds expected");
        // Only a virtual clock can be moved.
        if (!k3platform::Clock::isVirtual()) return fail("the clock is real (k3host --real-time)");
        openWindow(word);
        advanceClock(std::chrono::milliseconds(ms));
    } else if (word == "@ping") {
        openWindow(word);
        if (k3platform::Clock::isVirtual()) advanceClock(std::chrono::seconds(15));
        // With a real clock the 15 s cycle has to pass by itself, so the limit is 20 s, which
        // leaves 5 s for the answer. With a virtual clock the jump has already happened and 3 s
        // are enough.
        const long limit = k3platform::Clock::isVirtual() ? 3000 : 20000;
        if (!pumpUntil([&] { return passed([](const TraceEntry& e) { return e.message.message == "tsui.app.PingResponse"; },
                                           m_window.sequence); },
                       limit))
            return fail("no ping answer reached the module");
    } else if (word == "@screen") {
        printScreen();
    } else if (word == "@answer" || word == "@answer-file") {
        const bool fromFile = word == "@answer-file";
        if (!answer(arg, rest, fromFile))
            return fail(fromFile ? "a stand-in ID, a message name and a readable file are needed"
                                 : "a stand-in ID, a message name and a reply (\"\" for the empty text) are needed");
    } else if (word == "@expect") {
        const char* form = "@expect NAME [to=ID] [has=TEXT] expected";
        if (arg.empty()) return fail(form);
        std::string to, has, more = rest;
        // "to=" must come before "has=", because "has=" takes the rest of the line: in "has=a
        // to=b" the text looked for is "a to=b".
        if (more.rfind("to=", 0) == 0) {
            const auto end = more.find_first_of(" \t");
            // For "to=Core has=x" the blank is at 7, so 7 - 3 = 4 characters give "Core".
            to = more.substr(3, end == std::string::npos ? std::string::npos : end - 3);
            more = end == std::string::npos ? "" : trim(more.substr(end));
            if (to.empty()) return fail(form);
        }
        if (more.rfind("has=", 0) == 0) {
            // Put on one line just as the payload is below, so text copied from the trace can
            // match a payload that spans lines.
            has = TracePrinter::oneLine(more.substr(4));
            more.clear();
            if (has.empty()) return fail(form);
        }
        // Anything left over is neither form, for instance a misspelt "too=Core".
        if (!more.empty()) return fail(form);
        const auto named = [&](const TraceEntry& e) { return e.message.message == arg; };
        const auto matches = [&](const TraceEntry& e) {
            return named(e) && (to.empty() || e.message.targetID == to) &&
                   (has.empty() || TracePrinter::oneLine(e.message.xmlData).find(has) != std::string::npos);
        };
        if (!pumpUntil([&] { return passed(matches, m_window.sequence); }, kExpectMs)) {
            std::string what = "no record \"" + arg + "\"";
            if (!to.empty()) what += " to " + to;
            if (!has.empty()) what += " with \"" + has + "\" in its payload";
            what += " since " + windowText() + " (waited " + std::to_string(kExpectMs / 1000) + " s)";
            // What did pass under that name, so the line says what to change.
            const auto trace = m_host.trace();
            // Searched from the newest record back, within the same window as the check itself.
            const auto last = std::find_if(trace.rbegin(), trace.rend(), [&](const TraceEntry& e) {
                return e.sequence > m_window.sequence && e.finished && named(e);
            });
            // Without a filter there is nothing to add: a finished record of that name would have
            // met the expectation.
            if (last != trace.rend() && (!to.empty() || !has.empty())) {
                const HostMessage& m = last->message;
                what += "; the last \"" + arg + "\" went to " + (m.targetID.empty() ? m.targetType : m.targetID);
                what += m.enableLog ? " with the payload " + TracePrinter::cut(TracePrinter::oneLine(m.xmlData),
                                                                              m.xmlData.size(), 120)
                                    : " (its payload is not logged)";
            }
            return unmet(what);
        }
    } else if (word == "@expect-reply") {
        if (after.empty()) return fail("the reply expected is needed (\"\" for the empty text)");
        if (m_lastMessage.empty()) return unmet("no message was delivered yet");
        // Trimmed because the expected text was trimmed when the line was split; blanks at the
        // ends would otherwise never match.
        const std::string got = trim(TracePrinter::replyText(m_lastReply));
        if (got != after) {
            // With logging off the failure says only that the texts differ, so the reply does not
            // reach the error output.
            if (!m_lastLogged)
                return unmet("the reply to \"" + m_lastMessage +
                             "\" is another text, not shown: the record is sent with logging off");
            std::string why = "the reply to \"" + m_lastMessage + "\" is " + got;
            // The message shows the masked reply, so copying it into the script would fail again;
            // the hint explains why.
            if (TracePrinter::masked(got) != got)
                why += " (token and password values are shown as \"***\"; the expectation compares the real "
                       "reply, so write them out)";
            return unmet(why);
        }
    } else if (word == "@quit") {
        m_quit = true;
    } else {
        return fail("unknown directive");
    }
    return true;
}

void ScriptRunner::reportFailure(const std::string& why) {
    // Sets m_failed like a failed line does, but without the line's text, for failures found
    // outside runLine().
    std::fprintf(m_err, "%s\n", TracePrinter::masked("error: " + why).c_str());
    std::fflush(m_err);
    m_failed = true;
}

void ScriptRunner::reportLineFailure(const std::string& line, const std::string& why) {
    reportFailure("line " + std::to_string(m_lineNumber) + ": " + trim(line) + ": " + why);
}

bool ScriptRunner::readLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    // Blank and comment lines count too, so the number in an error is the line's place in the
    // input. Other readers of the script must come through here to keep it right.
    ++m_lineNumber;
    return true;
}

bool ScriptRunner::run(std::istream& in, bool prompt, bool keepGoing) {
    m_keepGoing = keepGoing;
    bool ok = true;
    std::string line;
    for (;;) {
        if (prompt) this->prompt("k3host> ");
        if (!readLine(in, line)) break;
        // A line can also fail inside a dialog it opened (the modal responder runs the lines that follow).
        if (!runLine(line) || m_failed) {
            // Stays false for the rest of the run, even when keepGoing lets later lines succeed.
            ok = false;
            if (!keepGoing) return false;
        }
        if (m_quit) break;
        // Checked after the line has run and before another is read, so no further line goes to a
        // module that asked to end. The run's result is not changed by it.
        if (m_host.terminateRequested()) {
            Json::Value end(Json::objectValue);
            end["kind"] = "end";
            end["reason"] = "the module asked the application to terminate";
            print(end, "== k3host: the module asked the application to terminate; the run ends");
            break;
        }
        // Whatever the message queued runs before the next line.
        m_host.pump();
    }
    return ok;
}

} // namespace k3host
