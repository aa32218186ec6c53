/*
 * Answers a waiting modal session with the next line of the same input that feeds the script.
 * respond() splits the line into a verb, an argument and the rest, then turns it into a one-step
 * ModalScript, a script line for the runner, or a reported failure. The input stream and the
 * runner are held by reference and must outlive the responder.
 */
#include "host/StdinModalResponder.h"

#include "platform/ModalScript.h"
#include "platform/ScreenDump.h"
#include "platform/UserActions.h"

#include <json/json.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace k3host {
namespace {
// Digits alone pass, so a sign, a blank or an empty word makes the argument a title or an error
// instead of an index.
bool isIndex(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// One leading minus is allowed: "-5" is tested as "5", while a lone "-" leaves nothing and is
// refused.
bool isCode(const std::string& s) { return !s.empty() && isIndex(s[0] == '-' ? s.substr(1) : s); }
} // namespace

StdinModalResponder::StdinModalResponder(ScriptRunner& runner, std::istream& in, bool echo)
    : m_runner(runner), m_in(in), m_echo(echo) {}

const char* StdinModalResponder::syntax() {
    return "  while a modal session waits:\n"
           "  press N | press TITLE   press the button at index N (from 0) or with that title\n"
           "  type N TEXT             type TEXT into the editable field at index N (a password\n"
           "                          field's text is echoed as ***)\n"
           "  pick PATH | cancel      choose a folder in the open panel, or cancel it\n"
           "  close | stop CODE       close the session's window, or end the session with CODE\n"
           "  Any other line runs as a script line meanwhile. These six words answer a dialog\n"
           "  only: with none open, a line that begins with one fails.\n";
}

k3platform::ModalResponder::Reply StdinModalResponder::respond(k3platform::ModalSession& session) {
    // A failed line ends the run: the dialog is ended, not answered by the lines after it.
    if (m_runner.stopping()) {
        k3platform::ModalSessions::stopSession(session.id, k3platform::kModalResponseAbort);
        return Reply::Acted;
    }
    std::string screen = k3platform::dumpScreen();
    const std::string prompt = "modal (" + session.description + ")> ";
    // A person at the terminal sees the screen and the prompt.
    if (!m_echo) m_runner.prompt(screen + prompt);
    std::string line;
    const bool read = m_runner.readLine(m_in, line);

    std::istringstream words(line);
    std::string verb, arg, rest;
    words >> verb >> arg;
    std::getline(words, rest);
    // Just the one separating blank goes, so further blanks belong to the text: "type 2  hi" types
    // " hi".
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    const bool typed = read && verb == "type" && isIndex(arg);
    // The 0 for a non-number is a filler: the uses below are reached after isIndex(arg) has held.
    const size_t index = isIndex(arg) ? std::strtoul(arg.c_str(), nullptr, 10) : 0;

    if (m_echo) {
        // What a password field was given is never printed.
        const std::string answer = !read ? "(end of input)"
                                   : typed && k3platform::UserActions::fieldIsSecure(index) ? "type " + arg + " ***"
                                                                                            : line;
        // The text form puts its own line break after the screen.
        if (!screen.empty() && screen.back() == '\n') screen.pop_back();
        Json::Value o(Json::objectValue);
        o["kind"] = "modal";
        o["session"] = session.description;
        o["screen"] = screen;
        o["answer"] = read ? Json::Value(answer) : Json::Value(Json::nullValue);
        m_runner.print(o, "== screen\n" + screen + "\n" + prompt + answer);
    }
    // Checked after the echo, so that the trace still shows a dialog the input had no answer for.
    if (!read) return Reply::Exhausted;

    k3platform::ModalScript step;
    const std::string phrase = rest.empty() ? arg : arg + " " + rest;
    // Digits are tried as an index first; "press Don't Save" falls to the title branch with the
    // phrase "Don't Save".
    if (verb == "press" && isIndex(arg)) step.pressButton(index);
    else if (verb == "press" && !arg.empty()) step.pressButtonTitled(phrase);
    else if (typed) step.typeText(index, rest);
    else if (verb == "pick" && !arg.empty()) step.pickFolder(phrase);
    else if (verb == "cancel" && arg.empty()) step.cancelPanel();
    else if (verb == "close" && arg.empty()) step.closeWindow();
    else if (verb == "stop" && isCode(arg) && rest.empty()) step.stop(std::atoi(arg.c_str()));
    else if (ScriptRunner::isDialogWord(verb)) {
        // A dialog word with a wrong argument, such as "stop now" or "cancel 1", must end here and
        // not reach the runner as a message.
        m_runner.reportLineFailure(line, "expected press N, press TITLE, type N TEXT, pick PATH, cancel, close "
                                         "or stop CODE (k3host --help)");
        return Reply::Acted;
    } else {
        m_runner.runLine(line);
        return Reply::Acted;
    }
    // A step that finds nothing to act on goes to the sessions' failure handler.
    step.respond(session);
    return Reply::Acted;
}

} // namespace k3host
