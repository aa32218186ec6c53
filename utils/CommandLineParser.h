// Parses a process command line of --key=value arguments into a map, with
// accessors and an XML form. Malformed arguments are logged and skipped.
#pragma once

#include <map>
#include <string>

namespace BrennUtils {

class IUtilsLogger;

class CommandLineParser {
public:
    CommandLineParser() = default;
    // Copies the arguments; the copy has no logger object.
    CommandLineParser(const CommandLineParser& other);
    CommandLineParser& operator=(const CommandLineParser&) = delete;

    void setLogger(void* logger);

    // Adds the arguments argv[1..argc-1] to the map (argv[0] is the program);
    // false only when there is no argument at all.
    bool parseCommandLineArguments(int argc, char** argv);

    bool hasArgument(const std::string& key);
    bool getValueForArgument(const std::string& key, std::string& out);
    // False, changing nothing, for an empty key or value.
    bool setValueForArgument(const std::string& key, const std::string& value);
    // <CommandLineArguments> with one child per argument, in key order.
    bool getArgumentsXML(std::string& out);
    int getArgumentCount();

private:
    std::map<std::string, std::string> arguments;
    IUtilsLogger* logger = nullptr;
};

} // namespace BrennUtils
