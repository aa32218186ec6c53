// Runs k3host's message scripts, line by line, against a started Host. A line
// is either a message for the module or a directive:
//     NAME [payload]      deliver NAME with the rest of the line as its payload
//     @from ID            sender of the following messages (default K3Container_BL)
//     @startup            deliver "PreTSRCStartedUp" with the host's command line
//     @pump MS            serve the main loop for MS milliseconds (real time)
//     @wait NAME [MS]     serve the main loop until a message NAME has passed since the
//                         last message line (default 3000 ms)
//     @wait-service [MS]  serve the main loop until the desktop service reported its start
//     @service MODE       behaviour of the next service: normal, hang, crash, silent, exit
//     @advance MS         move the virtual clock on (virtual time only)
//     @ping               one ping cycle: the clock moves 15 s, then wait for the answer
//     @screen             print what is on screen
//     @quit               stop reading
// Empty lines and lines starting with # are skipped. A run also ends after the
// line during which the module asked the application to terminate.
#pragma once

#include "host/Host.h"

#include <cstdio>
#include <istream>
#include <string>

namespace k3host {

class ScriptRunner {
public:
    ScriptRunner(Host& host, FILE* out);

    // False for a line that cannot run (the reason is printed); true for @quit too.
    bool runLine(const std::string& line);
    // Runs every line; stops at the first failing line unless keepGoing.
    // With a prompt, for a person at the terminal. False when a line failed.
    bool run(std::istream& in, bool prompt, bool keepGoing);
    bool quitRequested() const { return m_quit; }

    // The default run: start-up with the window shown, a few messages, a ping
    // cycle, then the user quits (the module tears down and the run ends).
    static const char* defaultScript();
    static const char* syntax();

private:
    bool pumpUntil(const std::function<bool()>& done, long ms);
    bool passed(const std::string& name, uint64_t after) const;
    uint64_t lastSequence() const;
    void printScreen();

    Host& m_host;
    FILE* m_out;
    std::string m_source = "K3Container_BL";
    bool m_quit = false;
    uint64_t m_mark = 0;  // the trace before the last message line: @wait looks from here
};

} // namespace k3host
