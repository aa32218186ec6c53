// k3host: runs the module in the host stand-in and prints what crosses the
// boundary. See --help.
#include "core/MessageHandler.h"
#include "host/DefaultStringTable.h"
#include "host/Host.h"
#include "host/ModuleLoader.h"
#include "host/NearestName.h"
#include "host/ScriptRunner.h"
#include "host/StdinModalResponder.h"
#include "host/WebUI.h"
#include "platform/ModalSession.h"
#include "platform/PlatformLog.h"
#include "platform/Process.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"

#include <getopt.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* kUsageLine = "usage: k3host [options] (k3host --help lists them)\n";

// main prints this text followed by the two syntax() texts, so it ends with the heading they come
// under. The options themselves are parsed from kOptions, and the two have to be kept in step by
// hand.
const char* kUsage =
    "usage: k3host [options]\n"
    "\n"
    "Loads the module into the host stand-in and prints the message trace on standard\n"
    "output and the log lines on standard error as \"LEVEL module category: text\".\n"
    "An inbound message is printed when it is delivered; the records it causes follow\n"
    "it indented, and its reply comes after them.\n"
    "By default it runs the module through start-up with the window shown, a few\n"
    "messages and a ping cycle of the desktop service, shows the screen and quits.\n"
    "\n"
    "options:\n"
    "  --bundle PATH       the module: a library or a bundle folder (default: the bundle\n"
    "                      installed with k3host, <libdir>/k3containerUI/k3containerUI.bundle,\n"
    "                      or the build tree's when k3host runs from there)\n"
    "  --data DIR          the host's data folder: preferences, string tables\n"
    "                      (DIR/Localization/LOCALE.xml), the platform's system root\n"
    "                      (DIR/root) and home folder (DIR/home), the core's applet data\n"
    "                      (DIR/Core/GetAppletRelationshipInfo.xml, GetAppletRegistrationInfo.xml,\n"
    "                      GetHiddenPanelListInfo.xml, LoadApplet.xml)\n"
    "                      (default: a temporary folder with an English string table,\n"
    "                      removed at the end)\n"
    "  --level LEVEL       lowest log level shown: trace, debug, info, warn, error or a\n"
    "                      number (default info)\n"
    "  --script FILE       deliver the messages of FILE instead of the default run; its\n"
    "                      dialogs are answered by the lines that follow\n"
    "  --interactive       read messages from standard input instead of the default run;\n"
    "                      a failed line is reported and the session goes on\n"
    "  --allow-unknown     deliver message names the module does not handle (otherwise\n"
    "                      such a line fails and names the nearest handled name)\n"
    "  --set NAME=VALUE    add or replace an element of the XML command line\n"
    "                      (onOSstartup, closeWindow, showwindow, userGuid, ...)\n"
    "  --service MODE      the desktop-service stand-in: normal, hang, crash, silent,\n"
    "                      exit, or none (not installed) (default normal)\n"
    "  --real-time         run the module's clock in real time (default: virtual time\n"
    "                      that the script moves, so a ping cycle takes no 15 s)\n"
    "  --no-trace          do not print the message trace\n"
    "  --trace-format FMT  text (default) or json: every line of standard output is one\n"
    "                      JSON object (\"kind\": record, screen, modal, start, end, summary)\n"
    "  --full              print everything whole (default: lines within 400 characters:\n"
    "                      payloads and replies cut, with \"… (N bytes)\", instance GUIDs\n"
    "                      shortened to 8 characters, look-ups folded into one line)\n"
    "  --hide NAME         leave records named NAME out of the trace (repeatable); NAME is\n"
    "                      a name the module handles or sends\n"
    "  --list-messages     print the names of the messages the module handles and end\n"
    "  --help              this text\n"
    "\n"
    "Exit status: 0, 1 when a line failed (an expectation among them; in a script, in\n"
    "--interactive and in the default run alike), 2 for bad options or a module that\n"
    "cannot be loaded. A failed line's reason goes to standard error.\n"
    "\n"
    "script and interactive lines:\n";

// Gives main its exit status 2, which the help assigns to bad options and to a module that cannot
// be loaded; the load and --hide checks use it as well.
int usageError(const std::string& why) {
    std::fprintf(stderr, "k3host: %s\n%s", why.c_str(), kUsageLine);
    return 2;
}

// Values start at 256, above the character codes, so that a long option cannot be mistaken for 'h'
// or for the ':' and '?' that getopt_long returns.
enum Option {
    kBundle = 256,
    kData,
    kLevel,
    kScript,
    kInteractive,
    kSet,
    kService,
    kRealTime,
    kNoTrace,
    kTraceFormat,
    kFull,
    kHide,
    kListMessages,
    kAllowUnknown,
};

// With a null flag pointer getopt_long returns the last column, which the switch in main tests.
// The row of zeros ends the table. A new option needs a value in Option, a row here, a case in
// main and a line in kUsage.
const option kOptions[] = {
    {"bundle", required_argument, nullptr, kBundle},
    {"data", required_argument, nullptr, kData},
    {"level", required_argument, nullptr, kLevel},
    {"script", required_argument, nullptr, kScript},
    {"interactive", no_argument, nullptr, kInteractive},
    {"set", required_argument, nullptr, kSet},
    {"service", required_argument, nullptr, kService},
    {"real-time", no_argument, nullptr, kRealTime},
    {"no-trace", no_argument, nullptr, kNoTrace},
    {"trace-format", required_argument, nullptr, kTraceFormat},
    {"full", no_argument, nullptr, kFull},
    {"hide", required_argument, nullptr, kHide},
    {"list-messages", no_argument, nullptr, kListMessages},
    {"allow-unknown", no_argument, nullptr, kAllowUnknown},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// The names the module's dispatcher binds: its own table, linked in from the module's code.
void listMessages() {
    for (const std::string& name : MessageHandler().names()) std::printf("%s\n", name.c_str());
}

// The names the module sends are literals of its code: a NUL-terminated string
// of its file (or the end of one, where the linker shares a tail).
std::vector<std::string> notInFile(const std::string& path, const std::vector<std::string>& names) {
    if (names.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    // The whole file is held in memory; one that cannot be opened gives no bytes, and then all the
    // names count as missing.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> missing;
    for (const std::string& name : names) {
        // The terminator keeps a mere prefix from matching: "Show" is not found in "ShowWindow\0",
        // but it is at the end of "DoShow\0".
        const std::string literal = name + '\0';
        if (std::search(bytes.begin(), bytes.end(), std::boyer_moore_horspool_searcher(literal.begin(), literal.end())) ==
            bytes.end())
            missing.push_back(name);
    }
    return missing;
}

// Why --hide NAME hides nothing, or empty when it can hide something.
std::string hideRefusal(const std::string& modulePath, const std::set<std::string>& hidden) {
    // Handled names come from the table and need no search; the rest are looked for in the
    // module's bytes.
    const std::vector<std::string> handled = MessageHandler().names();
    std::vector<std::string> others;
    for (const std::string& name : hidden)
        if (std::find(handled.begin(), handled.end(), name) == handled.end()) others.push_back(name);
    const std::vector<std::string> missing = notInFile(modulePath, others);
    if (missing.empty()) return "";
    // The set is sorted, so with several bad names the first in that order is the one reported.
    const std::string& name = missing.front();
    const std::string nearest = k3host::nearestName(name, handled);
    return "--hide " + name + ": the module neither handles nor sends a record of that name (" +
           (nearest.empty() ? "k3host --list-messages lists the names it handles" : "did you mean " + nearest + "?") +
           ")";
}

// One line of k3host's own on standard output: in the JSON format an object.
void note(bool json, const Json::Value& object, const std::string& text) {
    std::printf("%s\n", json ? k3host::TracePrinter::jsonText(object).c_str() : text.c_str());
    // Flushed at once, because stdout to a pipe or file is buffered in blocks and would lag behind
    // standard error.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    k3host::HostOptions options;
    k3host::TraceOptions traceOptions;
    std::string script, service = "normal";
    // Stays in force without --level, so it has to agree with the default named in kUsage.
    int level = 30;
    bool interactive = false, realTime = false, trace = true, allowUnknown = false;

    opterr = 0;  // the errors below are k3host's own, printed once
    for (;;) {
        const int previous = optind;
        // The leading ':' in the short options makes a missing value come back as ':' and not as
        // '?'.
        const int c = getopt_long(argc, argv, ":h", kOptions, nullptr);
        if (c == -1) break;
        const std::string value = optarg ? optarg : "";
        switch (c) {
        case 'h':
            std::printf("%s%s%s", kUsage, k3host::ScriptRunner::syntax(), k3host::StdinModalResponder::syntax());
            return 0;
        case kBundle: options.modulePath = value; break;
        case kData: options.dataFolder = value; break;
        case kLevel:
            if (!k3host::LogSink::parseLevel(value, level)) return usageError("--level: unknown level " + value);
            break;
        case kScript: script = value; break;
        case kInteractive: interactive = true; break;
        case kSet: {
            // Split at the first '=': "a=b=c" sets a to "b=c", "a=" sets an empty value, and "=b"
            // is refused for want of a name.
            const auto eq = value.find('=');
            if (eq == std::string::npos || eq == 0) return usageError("--set needs NAME=VALUE");
            options.commandLine.emplace_back(value.substr(0, eq), value.substr(eq + 1));
            break;
        }
        case kService: {
            // Parsed here merely to check the word; the name is kept and parsed again once the
            // host exists.
            k3host::ServiceBehaviour b;
            service = value;
            if (service != "none" && !k3host::parseBehaviour(service, b))
                return usageError("--service needs normal, hang, crash, silent, exit or none");
            break;
        }
        case kRealTime: realTime = true; break;
        case kNoTrace: trace = false; break;
        case kTraceFormat:
            if (value == "text") traceOptions.format = k3host::TraceOptions::Format::Text;
            else if (value == "json") traceOptions.format = k3host::TraceOptions::Format::Json;
            else return usageError("--trace-format needs text or json");
            break;
        case kFull: traceOptions.full = true; break;
        case kHide: traceOptions.hidden.insert(value); break;
        // Ends during parsing, as --help does: options further right are not looked at.
        case kListMessages: listMessages(); return 0;
        case kAllowUnknown: allowUnknown = true; break;
        // Reached when the option is the last argument; otherwise the next argument is taken as
        // its value, even one that starts with dashes.
        case ':': return usageError(std::string(argv[optind - 1]) + " needs a value");
        default: {
            // A short option's letter sits in optopt; a long one is the argument just passed.
            const std::string bad = optopt ? std::string("-") + char(optopt) : std::string(argv[previous]);
            return usageError("unknown option " + bad);
        }
        }
    }
    if (optind < argc) return usageError(std::string("unexpected argument ") + argv[optind]);
    if (!script.empty() && interactive) return usageError("--script and --interactive exclude each other");

    // Declared out here because the runner and the dialog responder both read from it later, and
    // opened now so that an unreadable script fails before the module is loaded.
    std::ifstream scriptFile;
    if (!script.empty()) {
        scriptFile.open(script);
        if (!scriptFile) return usageError("--script: cannot read " + script);
    }
    if (!options.modulePath.empty()) {
        // The error_code forms report trouble without throwing. The path is made absolute first,
        // so the message below names the full place that was tried.
        std::error_code ec;
        options.modulePath = std::filesystem::absolute(options.modulePath, ec).string();
        if (!std::filesystem::exists(k3host::ModuleLoader::resolveModulePath(options.modulePath), ec))
            return usageError("--bundle: no module at " + options.modulePath);
    }
    // Remembered for later: a folder named by --data does not get the default string table.
    const bool ownData = options.dataFolder.empty();

    k3host::Host host(options);
    host.log().setLevel(level);
    // The module's folders live in the data folder, never in the machine's own
    // (unless the environment moves them: K3_SYSTEM_ROOT, K3_HOME).
    auto& settings = k3platform::settings();
    // Set before the module is loaded, so its code finds them in place from the start.
    if (!std::getenv("K3_SYSTEM_ROOT")) settings.systemRoot = host.dataFolder() + "/root";
    if (!std::getenv("K3_HOME")) settings.homeFolder = host.dataFolder() + "/home";
    std::error_code ec;
    std::filesystem::create_directories(settings.systemRoot, ec);
    std::filesystem::create_directories(settings.homeFolder, ec);
    if (!host.load()) return usageError(host.error());
    // Waits for load(), since the search needs the path of the module file.
    if (const std::string why = hideRefusal(host.module().path(), traceOptions.hidden); !why.empty())
        return usageError(why);
    const bool json = traceOptions.format == k3host::TraceOptions::Format::Json;
    // The page of a created main view loads and reports itself, as the web UI's does.
    host.webUI().setReportsDocumentReady(true);
    // A data folder of k3host's own making shows English texts.
    if (ownData && k3host::installDefaultStringTable(host.localisation().tableFile("en_US"))) host.localisation().reload();

    // Installed before start(), so that the module's start-up finds the service in place. A failed
    // install is reported and the run goes on without it.
    if (service != "none") {
        k3host::ServiceBehaviour b = k3host::ServiceBehaviour::Normal;
        k3host::parseBehaviour(service, b);
        host.services().setDefaultBehaviour(b);
        if (!host.installService(k3host::Host::desktopCommonFolder()))
            std::fprintf(stderr, "k3host: cannot install the service stand-in under %s (from %s)\n",
                         k3host::Host::desktopCommonFolder().c_str(), k3host::Host::serviceExecutable().c_str());
    }

    // The process table is machine-wide: the module counts and ends only this
    // host's own service processes (they carry its socket on their command line),
    // never those of another k3host or of tests running beside it.
    const std::string ownSocket = "--hostSocket=" + host.services().socketPath();
    // The socket string is captured by value, since the filter stays set when main returns.
    k3platform::setProcessTableFilter([ownSocket](pid_t pid) {
        std::string arguments;
        // A process whose arguments cannot be read is left out, as not known to be this host's.
        return k3platform::processArgumentArea(pid, arguments) && arguments.find(ownSocket) != std::string::npos;
    });

    k3platform::RunLoop::main().bindToCurrentThread();
    // Switched before start(), so start-up already runs on the clock that the script moves.
    if (!realTime) k3platform::Clock::useVirtualTime(true);
    // Options go in before the stream, so the first printed record already follows the chosen
    // format and hidden names.
    host.setTraceOptions(traceOptions);
    if (trace) host.setTraceStream(stdout);

    if (!host.start()) {
        std::fprintf(stderr, "k3host: %s\n", host.error().c_str());
        return 1;
    }
    Json::Value start(Json::objectValue);
    start["kind"] = "start";
    start["module"] = host.module().path();
    start["dataFolder"] = host.dataFolder();
    note(json, start, "== k3host: module " + host.module().path() + ", data folder " + host.dataFolder());

    // The window-system stand-in's own remarks join the log.
    k3platform::setPlatformLogSink([&host](const std::string& line) { host.log().write(30, "k3platform", "Platform", line); });
    k3host::ScriptRunner runner(host, stdout, stderr);
    // The same table that --list-messages prints; lines naming another message fail unless
    // --allow-unknown is given.
    runner.setHandledNames(MessageHandler().names());
    runner.allowUnknownNames(allowUnknown);
    // A dialog nobody could answer (the input ran out, a button that is not there) fails the run.
    k3platform::ModalSessions::setFailureHandler(
        [&runner](const std::string& what) { runner.reportFailure("modal session: " + what); });
    bool ok;
    // In the three branches the runner and the responder read the same stream, so the lines after
    // the one that opened a dialog answer it. The branches differ in echo and in whether a failed
    // line ends the run, which is run()'s last argument.
    if (interactive) {
        // Piped input counts as not a terminal and is echoed into the trace, because nobody saw it
        // being typed.
        const bool terminal = isatty(STDIN_FILENO) != 0;
        k3platform::ModalSessions::setResponder(
            std::make_shared<k3host::StdinModalResponder>(runner, std::cin, !terminal));
        // A person types: a mistyped line is reported and the session goes on; the status still tells.
        ok = runner.run(std::cin, terminal, true);
    } else if (!script.empty()) {
        // absolute() comes first because a bare file name has an empty parent_path(); "run.txt" in
        // /work gives "/work".
        runner.setBaseFolder(std::filesystem::absolute(script).parent_path().string());
        k3platform::ModalSessions::setResponder(
            std::make_shared<k3host::StdinModalResponder>(runner, scriptFile, true));
        // The last false makes the first failed line end a script, whereas the other two modes go
        // on.
        ok = runner.run(scriptFile, false, false);
    } else {
        std::istringstream builtIn(k3host::ScriptRunner::defaultScript());
        k3platform::ModalSessions::setResponder(
            std::make_shared<k3host::StdinModalResponder>(runner, builtIn, true));
        // A step that fails is reported and the run goes on; the status still tells.
        ok = runner.run(builtIn, false, true);
    }

    // Shutting down in real time: the module's bounded waits must be able to end.
    k3platform::Clock::useVirtualTime(false);
    host.stop();
    k3platform::ModalSessions::setResponder(nullptr);
    // The handler holds a reference to runner and the log sink below one to host; both are cleared
    // while these still exist.
    k3platform::ModalSessions::setFailureHandler(nullptr);
    k3platform::setPlatformLogSink({});
    // The trace stops before the summary, so no record is printed after it.
    host.setTraceStream(nullptr);
    int in = 0, out = 0;
    for (const auto& e : host.trace()) (e.direction == k3host::Direction::ToModule ? in : out)++;
    Json::Value summary(Json::objectValue);
    summary["kind"] = "summary";
    summary["toModule"] = in;
    summary["fromModule"] = out;
    note(json, summary,
         "== k3host: " + std::to_string(in) + " messages to the module, " + std::to_string(out) + " from it");
    k3platform::RunLoop::main().clear();
    return ok ? 0 : 1;
}
