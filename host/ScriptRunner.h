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
//     @advance MS         move the virtual clock on (virtual time only), once the
//                         module's threads wait for their deadlines (up to 3 s)
//     @ping               one ping cycle: the clock moves 15 s, then wait for the answer
//     @screen             print what is on screen
//     @answer ID MESSAGE REPLY       the stand-in ID (an applet ID, or Core, CmdCtr,
//                         ProcessExe) answers MESSAGE with the rest of the line ("" for empty)
//     @answer-file ID MESSAGE FILE   the same with the text of FILE (relative to the script)
//     @expect NAME        a record NAME has passed since the last message line
//                         (the main loop is served for up to 3 s)
//     @expect-reply TEXT  the reply to the last message line is TEXT, as the trace
//                         shows it uncut: on one line, blanks at the ends ignored,
//                         "" for the empty text, (null) for none
//     @quit               stop reading
// Empty lines and lines starting with # are skipped. A run also ends after the
// line during which the module asked the application to terminate. A line that
// cannot run and a failed expectation each print one line naming the script line.
#pragma once

#include "host/Host.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <istream>
#include <string>

namespace k3host {

class ScriptRunner {
public:
    ScriptRunner(Host& host, FILE* out);

    // False for a line that cannot run or an expectation that fails (the reason
    // is printed); true for @quit too.
    bool runLine(const std::string& line);
    // Runs every line; stops at the first failing line unless keepGoing.
    // With a prompt, for a person at the terminal. False when a line failed.
    bool run(std::istream& in, bool prompt, bool keepGoing);
    // The next line of the script, counted: the modal responder reads the same
    // script while a dialog waits.
    bool readLine(std::istream& in, std::string& line);
    bool quitRequested() const { return m_quit; }
    // Whether any line failed so far (also one run by the modal responder).
    bool failed() const { return m_failed; }
    // Prints "error: " + why and counts as a failed line (a dialog the script left unanswered).
    void reportFailure(const std::string& why);
    // Where @answer-file looks for a relative FILE (the script's folder).
    void setBaseFolder(std::string folder) { m_baseFolder = std::move(folder); }

    // The default run: start-up with the window shown, a few messages, a ping
    // cycle, then the user quits (the module tears down and the run ends).
    static const char* defaultScript();
    static const char* syntax();

private:
    bool deliver(const std::string& name, const std::string& payload, const std::string& source);
    bool answer(const std::string& target, const std::string& rest, bool fromFile);
    bool pumpUntil(const std::function<bool()>& done, long ms);
    void advanceClock(std::chrono::milliseconds by);
    // A record of that name went through (see TraceEntry::finished) after the sequence number.
    bool passed(const std::string& name, uint64_t after) const;
    uint64_t lastSequence() const;
    void printScreen();

    Host& m_host;
    FILE* m_out;
    std::string m_source = "K3Container_BL";
    bool m_quit = false;
    std::atomic<bool> m_failed{false};  // also set by the modal failure handler
    uint64_t m_mark = 0;  // the trace before the last message line: @wait looks from here
    long m_lineNumber = 0;
    std::string m_baseFolder;
    std::string m_lastMessage;  // the last message line's name, and its reply
    Reply m_lastReply;
};

} // namespace k3host
