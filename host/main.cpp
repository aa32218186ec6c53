// k3host: runs the module in the host stand-in and prints what crosses the
// boundary. See --help.
#include "host/Host.h"
#include "host/ScriptRunner.h"
#include "host/StdinModalResponder.h"
#include "host/WebUI.h"
#include "platform/ModalSession.h"
#include "platform/PlatformLog.h"
#include "platform/Process.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

const char* kUsage =
    "usage: k3host [options]\n"
    "\n"
    "Loads the module into the host stand-in and prints the message trace (each\n"
    "message: direction, target, name, sender, payload, reply) on standard output and\n"
    "the log lines on standard error as \"LEVEL module category: text\".\n"
    "By default it runs the module through start-up with the window shown, a few\n"
    "messages and a ping cycle of the desktop service, shows the screen and quits.\n"
    "\n"
    "options:\n"
    "  --bundle PATH       the module: a library or a bundle folder (default: the built bundle)\n"
    "  --data DIR          the host's data folder: preferences, string tables, the\n"
    "                      platform's system root (DIR/root) and home folder (DIR/home),\n"
    "                      the core's applet data (DIR/Core/GetAppletRelationshipInfo.xml,\n"
    "                      GetAppletRegistrationInfo.xml, GetHiddenPanelListInfo.xml, LoadApplet.xml)\n"
    "                      (default: a temporary folder, removed at the end)\n"
    "  --level LEVEL       lowest log level shown: trace, debug, info, warn, error or a\n"
    "                      number (default info)\n"
    "  --script FILE       deliver the messages of FILE instead of the default run\n"
    "  --interactive       read messages from standard input instead of the default run\n"
    "  --set NAME=VALUE    add or replace an element of the XML command line\n"
    "                      (onOSstartup, closeWindow, showwindow, userGuid, ...)\n"
    "  --service MODE      the desktop-service stand-in: normal, hang, crash, silent,\n"
    "                      exit, or none (not installed) (default normal)\n"
    "  --real-time         run the module's clock in real time (default: virtual time\n"
    "                      that the script moves, so a ping cycle takes no 15 s)\n"
    "  --no-trace          do not print the message trace\n"
    "  --help              this text\n"
    "\n"
    "script and interactive lines:\n";

int usageError(const std::string& why) {
    std::fprintf(stderr, "k3host: %s (see k3host --help)\n", why.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    k3host::HostOptions options;
    std::string script, service = "normal";
    int level = 30;
    bool interactive = false, realTime = false, trace = true;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::printf("%s%s%s", kUsage, k3host::ScriptRunner::syntax(), k3host::StdinModalResponder::syntax());
            return 0;
        } else if (arg == "--bundle") {
            if (!value(options.modulePath)) return usageError("--bundle needs a path");
        } else if (arg == "--data") {
            if (!value(options.dataFolder)) return usageError("--data needs a folder");
        } else if (arg == "--level") {
            if (!value(v) || !k3host::LogSink::parseLevel(v, level)) return usageError("--level needs a level");
        } else if (arg == "--script") {
            if (!value(script)) return usageError("--script needs a file");
        } else if (arg == "--interactive") {
            interactive = true;
        } else if (arg == "--set") {
            if (!value(v) || v.find('=') == std::string::npos || v.front() == '=')
                return usageError("--set needs NAME=VALUE");
            options.commandLine.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
        } else if (arg == "--service") {
            k3host::ServiceBehaviour b;
            if (!value(service) || (service != "none" && !k3host::parseBehaviour(service, b)))
                return usageError("--service needs normal, hang, crash, silent, exit or none");
        } else if (arg == "--real-time") {
            realTime = true;
        } else if (arg == "--no-trace") {
            trace = false;
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (!script.empty() && interactive) return usageError("--script and --interactive exclude each other");

    std::ifstream scriptFile;
    if (!script.empty()) {
        scriptFile.open(script);
        if (!scriptFile) return usageError("cannot read " + script);
    }
    if (!options.modulePath.empty()) {
        std::error_code ec;
        options.modulePath = std::filesystem::absolute(options.modulePath, ec).string();
    }

    k3host::Host host(options);
    host.log().setLevel(level);
    // The page of a created main view loads and reports itself, as the web UI's does.
    host.webUI().setReportsDocumentReady(true);
    // The module's folders live in the data folder, never in the machine's own
    // (unless the environment moves them: K3_SYSTEM_ROOT, K3_HOME).
    auto& settings = k3platform::settings();
    if (!std::getenv("K3_SYSTEM_ROOT")) settings.systemRoot = host.dataFolder() + "/root";
    if (!std::getenv("K3_HOME")) settings.homeFolder = host.dataFolder() + "/home";
    std::error_code ec;
    std::filesystem::create_directories(settings.systemRoot, ec);
    std::filesystem::create_directories(settings.homeFolder, ec);

    if (service != "none") {
        k3host::ServiceBehaviour b = k3host::ServiceBehaviour::Normal;
        k3host::parseBehaviour(service, b);
        host.services().setDefaultBehaviour(b);
        if (!host.installService(k3host::Host::desktopCommonFolder()))
            std::fprintf(stderr, "k3host: cannot install the service stand-in under %s\n",
                         k3host::Host::desktopCommonFolder().c_str());
    }

    // The process table is machine-wide: the module counts and ends only this
    // host's own service processes (they carry its socket on their command line),
    // never those of another k3host or of tests running beside it.
    const std::string ownSocket = "--hostSocket=" + host.services().socketPath();
    k3platform::setProcessTableFilter([ownSocket](pid_t pid) {
        std::string arguments;
        return k3platform::processArgumentArea(pid, arguments) && arguments.find(ownSocket) != std::string::npos;
    });

    k3platform::RunLoop::main().bindToCurrentThread();
    if (!realTime) k3platform::Clock::useVirtualTime(true);
    if (trace) host.setTraceStream(stdout);

    if (!host.start()) {
        std::fprintf(stderr, "k3host: %s\n", host.error().c_str());
        return 1;
    }
    std::printf("== k3host: module %s, data folder %s\n", host.module().path().c_str(), host.dataFolder().c_str());
    std::fflush(stdout);

    // The window-system stand-in's own remarks join the log.
    k3platform::setPlatformLogSink([&host](const std::string& line) { host.log().write(30, "k3platform", "Platform", line); });
    k3host::ScriptRunner runner(host, stdout);
    bool ok;
    if (interactive) {
        k3platform::ModalSessions::setResponder(std::make_shared<k3host::StdinModalResponder>(runner, std::cin, stdout));
        // A person types: a mistyped line is reported and the session goes on.
        runner.run(std::cin, isatty(STDIN_FILENO) != 0, true);
        ok = true;
    } else if (!script.empty()) {
        ok = runner.run(scriptFile, false, false);
    } else {
        std::istringstream builtIn(k3host::ScriptRunner::defaultScript());
        // A step the module cannot do yet is reported and the run goes on.
        runner.run(builtIn, false, true);
        ok = true;
    }

    // Shutting down in real time: the module's bounded waits must be able to end.
    k3platform::Clock::useVirtualTime(false);
    host.stop();
    k3platform::ModalSessions::setResponder(nullptr);
    k3platform::setPlatformLogSink({});
    host.setTraceStream(nullptr);
    int in = 0, out = 0;
    for (const auto& e : host.trace()) (e.direction == k3host::Direction::ToModule ? in : out)++;
    std::printf("== k3host: %d messages to the module, %d from it\n", in, out);
    k3platform::RunLoop::main().clear();
    return ok ? 0 : 1;
}
