// The interactive host's answer to modal sessions: while an alert, a modal
// window or an open panel waits, the person at the terminal acts on it.
//     press N | press TITLE   press the button at index N (from 0) or with that title
//     type N TEXT             type TEXT into the editable field at index N
//     pick PATH | cancel      choose a folder in the open panel, or cancel it
//     close | stop CODE       close the session's window, or end the session with CODE
// Any other line runs as a k3host script line (a message delivered meanwhile).
// A script run answers its dialogs the same way, from the lines that follow
// the message that opened them.
#pragma once

#include "host/ScriptRunner.h"
#include "platform/ModalSession.h"

#include <istream>

namespace k3host {

class StdinModalResponder : public k3platform::ModalResponder {
public:
    // Prints through the runner. With echo, the screen, the prompt and the line
    // read go to the trace as one (input that is not a terminal); without, the
    // screen and the prompt are shown before the person answers.
    StdinModalResponder(ScriptRunner& runner, std::istream& in, bool echo = false);
    Reply respond(k3platform::ModalSession& session) override;

    static const char* syntax();

private:
    ScriptRunner& m_runner;
    std::istream& m_in;
    bool m_echo;
};

} // namespace k3host
