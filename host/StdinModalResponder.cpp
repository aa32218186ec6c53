#include "host/StdinModalResponder.h"

#include "platform/ModalScript.h"
#include "platform/ScreenDump.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace k3host {
namespace {
bool isIndex(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }
} // namespace

StdinModalResponder::StdinModalResponder(ScriptRunner& runner, std::istream& in, FILE* out, bool echo)
    : m_runner(runner), m_in(in), m_out(out), m_echo(echo) {}

const char* StdinModalResponder::syntax() {
    return "  while a modal session waits:\n"
           "  press N | press TITLE   press the button at index N (from 0) or with that title\n"
           "  type N TEXT             type TEXT into the editable field at index N\n"
           "  pick PATH | cancel      choose a folder in the open panel, or cancel it\n"
           "  close | stop CODE       close the session's window, or end the session with CODE\n";
}

k3platform::ModalResponder::Reply StdinModalResponder::respond(k3platform::ModalSession& session) {
    std::fprintf(m_out, "%s%smodal (%s)> ", m_echo ? "== screen\n" : "", k3platform::dumpScreen().c_str(),
                 session.description.c_str());
    std::fflush(m_out);
    std::string line;
    if (!m_runner.readLine(m_in, line)) {
        if (m_echo) std::fprintf(m_out, "(end of input)\n");
        return Reply::Exhausted;
    }
    if (m_echo) std::fprintf(m_out, "%s\n", TracePrinter::masked(line).c_str());

    std::istringstream words(line);
    std::string verb, arg, rest;
    words >> verb >> arg;
    std::getline(words, rest);
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);

    k3platform::ModalScript step;
    if (verb == "press" && isIndex(arg)) step.pressButton(std::strtoul(arg.c_str(), nullptr, 10));
    else if (verb == "press" && !arg.empty()) step.pressButtonTitled(rest.empty() ? arg : arg + " " + rest);
    else if (verb == "type" && isIndex(arg)) step.typeText(std::strtoul(arg.c_str(), nullptr, 10), rest);
    else if (verb == "pick" && !arg.empty()) step.pickFolder(rest.empty() ? arg : arg + " " + rest);
    else if (verb == "cancel" && arg.empty()) step.cancelPanel();
    else if (verb == "close" && arg.empty()) step.closeWindow();
    else if (verb == "stop" && !arg.empty()) step.stop(std::atoi(arg.c_str()));
    else {
        m_runner.runLine(line);
        return Reply::Acted;
    }
    // A step that finds nothing to act on goes to the sessions' failure handler.
    step.respond(session);
    return Reply::Acted;
}

} // namespace k3host
