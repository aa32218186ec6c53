/*
 * Turns a process's argument vector into a key-to-value map and serves lookups, overrides and an
 * XML rendering from it. Parsing judges each argument alone: one that breaks a rule is passed over
 * and the loop goes on, so a bad argument never costs the good ones after it. The map outlives a
 * parse, so a second parse or a later set works on what is already there.
 */
#include "utils/CommandLineParser.h"

#include "utils/BrennLog.h"
#include "utils/LogText.h"
#include "utils/XMLParser.h"

namespace BrennUtils {
namespace {
constexpr const char* kComponent = "CommandLineParser";
}

CommandLineParser::CommandLineParser(const CommandLineParser& other) : arguments(other.arguments) {}

void CommandLineParser::setLogger(void* object) { logger = static_cast<IUtilsLogger*>(object); }

bool CommandLineParser::parseCommandLineArguments(int argc, char** argv) {
    brennLog(logger, kLogInfo, kComponent,
             "Parsing the command line provided. Number of command line arguments is %d", argc);
    if (argc < 1) {
        brennLog(logger, kLogError, kComponent,
                 "Argument count is zero. There should be at least one i.e. name of application.");
        return false;
    }
    if (!argv) return false;
    brennLog(logger, kLogDebug, kComponent,
             "First command line argument is %s, Assuming the first argument to be executable address "
             "ignoring it.",
             logSafe(argv[0] ? argv[0] : "").c_str());
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;  // a hole in the vector carries no argument
        const std::string argument = argv[i];
        brennLog(logger, kLogDebug, kComponent, "Argument specified is %s", logSafe(argument).c_str());
        // Checked before the "=" test because macOS may add a -psn process serial number argument
        // at launch, which would otherwise be logged as an error.
        if (argument.rfind("-psn", 0) == 0) continue;
        // Only the first "=" splits, so "--url=a=b" gives the key "url" and the value "a=b".
        const size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            brennLog(logger, kLogError, kComponent, "The argument does not contain any \"=\"");
            continue;
        }
        std::string key = argument.substr(0, equals);
        const std::string value = argument.substr(equals + 1);
        if (key.rfind("--", 0) != 0) {
            brennLog(logger, kLogError, kComponent,
                     "The \"--\" is not there for the argument. Every argument should have \"--\"");
            continue;
        }
        key.erase(0, 2);
        if (key.empty() || value.empty()) {
            brennLog(logger, kLogError, kComponent, "The argument key or value is empty for %s",
                     logSafe(argument).c_str());
            continue;
        }
        // The first value wins, also over a later parse: with "--a=1 --a=2" the key "a" keeps "1".
        if (arguments.count(key)) {
            brennLog(logger, kLogError, kComponent, "The argument %s already sepecified", logSafe(key).c_str());
            continue;
        }
        arguments.emplace(key, value);
    }
    // Skipped arguments don't count as failure, so callers must look up the keys they need.
    return true;
}

bool CommandLineParser::hasArgument(const std::string& key) { return arguments.count(key) != 0; }

bool CommandLineParser::getValueForArgument(const std::string& key, std::string& out) {
    auto found = arguments.find(key);
    // An unknown key leaves out untouched, so a default the caller put there survives.
    if (found == arguments.end()) return false;
    out = found->second;
    return true;
}

bool CommandLineParser::setValueForArgument(const std::string& key, const std::string& value) {
    if (key.empty() || value.empty()) return false;
    // Replaces an existing value, unlike parsing, which keeps the first one.
    arguments[key] = value;
    return true;
}

bool CommandLineParser::getArgumentsXML(std::string& out) {
    XMLParser document(logger);
    ODNode root = nullptr;
    if (document.initWithXMLString("<CommandLineArguments/>") && document.getRootNode(root)) {
        for (const auto& [key, value] : arguments) document.addChildToNode(key, value, root);
        document.getXMLString(out);
    }
    // True even if the document could not be built; out then keeps its earlier content.
    return true;
}

int CommandLineParser::getArgumentCount() { return int(arguments.size()); }

} // namespace BrennUtils
