// Runs k3host's message scripts, line by line, against a started Host. A line
// is either a message for the module or a directive:
//     NAME [payload]      deliver NAME with the rest of the line as its payload
//     @from ID            sender of the following messages (default K3Container_BL)
//     @startup            deliver "PreTSRCStartedUp" with the host's command line
//     @pump MS            serve the main loop for MS milliseconds (real time)
//     @wait NAME [MS]     serve the main loop until a record NAME has passed in the
//                         window (default 3000 ms)
//     @wait-service [MS]  serve the main loop until the desktop service reported a
//                         start in the window
//     @service MODE       behaviour of the next service: normal, hang, crash, silent, exit
//     @advance MS         move the virtual clock on (virtual time only), once the
//                         module's threads wait for their deadlines (up to 3 s)
//     @ping               one ping cycle: the clock moves 15 s, then wait for the answer
//     @screen             print what is on screen
//     @answer ID MESSAGE REPLY       the stand-in ID (an applet ID, or Core, CmdCtr,
//                         ProcessExe) answers MESSAGE with the rest of the line ("" for empty)
//     @answer-file ID MESSAGE FILE   the same with the text of FILE (relative to the script)
//     @expect NAME [to=ID] [has=TEXT]  a record NAME has passed in the window (the main
//                         loop is served for up to 3 s): sent to target ID ID, with a
//                         payload that contains TEXT (to the end of the line)
//     @expect-reply TEXT  the reply to the last message line is TEXT, as the trace
//                         shows it uncut: on one line, blanks at the ends ignored,
//                         "" for the empty text, (null) for none
//     @quit               stop reading
// The window of @expect, @wait and @wait-service begins at the last line that
// delivered a message (@startup among them) or moved or served the clock
// (@advance, @ping, @pump). Empty lines and lines starting with # are skipped.
// A run also ends after the line during which the module asked the application
// to terminate. A line that cannot run and a failed expectation each print one
// line naming the script line on the error stream; so does a message the
// module does not handle, unless such names are allowed, and a dialog's answer
// (press, type, pick, cancel, close, stop) when no dialog is open.
#pragma once

#include "host/Host.h"

#include <json/value.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

namespace k3host {

class ScriptRunner {
public:
    // The trace and what goes with it (the screen, notes) go to out; failures to err.
    ScriptRunner(Host& host, FILE* out, FILE* err = stderr);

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
    // A line failed and the run does not go on: a dialog still open is ended, not answered.
    bool stopping() const { return m_failed && !m_keepGoing; }
    // Prints "error: " + why and counts as a failed line (a dialog the script left unanswered).
    void reportFailure(const std::string& why);
    // The same for the line just read: "error: line N: LINE: why".
    void reportLineFailure(const std::string& line, const std::string& why);
    // Where @answer-file looks for a relative FILE (the script's folder).
    void setBaseFolder(std::string folder) { m_baseFolder = std::move(folder); }
    // The names the module handles: a message line it answers "MethodNotFoundError"
    // fails and names the nearest of them, unless unknown names are allowed.
    void setHandledNames(std::vector<std::string> names) { m_handledNames = std::move(names); }
    void allowUnknownNames(bool allow) { m_allowUnknown = allow; }

    // Prints a line of k3host's own beside the trace: the object in the JSON
    // trace format, else the text.
    void print(const Json::Value& object, const std::string& text);
    // A prompt for a person at the terminal, with no line end; in the JSON
    // format on the error stream, which holds no objects.
    void prompt(const std::string& text);
    bool json() const;

    // The default run: start-up with the window shown, a few messages, a ping
    // cycle, then the user quits (the module tears down and the run ends).
    static const char* defaultScript();
    static const char* syntax();
    // press, type, pick, cancel, close, stop: the words that answer a dialog.
    static bool isDialogWord(const std::string& word);

private:
    // Where @expect, @wait and @wait-service look from.
    struct Window {
        uint64_t sequence = 0;  // the trace before the line
        int serviceStarts = 0;  // the desktop service's starts before it
        long line = 0;          // the script line, 0 before any
        std::string word;       // its first word
    };
    void openWindow(const std::string& word);
    std::string windowText() const;
    bool deliver(const std::string& name, const std::string& payload, const std::string& source);
    bool answer(const std::string& target, const std::string& rest, bool fromFile);
    bool pumpUntil(const std::function<bool()>& done, long ms);
    void advanceClock(std::chrono::milliseconds by);
    // A record that went through (see TraceEntry::finished) after the sequence number and matches.
    bool passed(const std::function<bool(const TraceEntry&)>& matches, uint64_t after) const;
    uint64_t lastSequence() const;
    void printScreen();
    std::string notHandled(const std::string& name) const;

    Host& m_host;
    FILE* m_out;
    FILE* m_err;
    std::string m_source = "K3Container_BL";
    bool m_quit = false;
    bool m_keepGoing = false;
    std::atomic<bool> m_failed{false};  // also set by the modal failure handler
    Window m_window;
    long m_lineNumber = 0;
    std::string m_baseFolder;
    std::vector<std::string> m_handledNames;
    bool m_allowUnknown = false;
    std::string m_lastMessage;  // the last message line's name, its reply, and whether it was logged
    Reply m_lastReply;
    bool m_lastLogged = true;
};

} // namespace k3host
