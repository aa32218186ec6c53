/*
 * Turns the children of an XML command line into "--name=text" arguments for the desktop service.
 * The shorter overload fetches the context's command line and leaves the work to the other one.
 */
#include "core/ServiceArguments.h"

#include "core/ApplicationContext.h"
#include "utils/XMLParser.h"

#include <algorithm>

namespace K3ContainerCommonUtils {

bool getArgumentVectorFromCommandLineXml(std::vector<std::string>& args,
                                         const std::vector<std::string>& excluded) {
    return getArgumentVectorFromCommandLineXml(ApplicationContext::GetInstance()->getCommandLineXml(), args,
                                               excluded);
}

bool getArgumentVectorFromCommandLineXml(const std::string& commandLineXml, std::vector<std::string>& args,
                                         const std::vector<std::string>& excluded) {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!parser.initWithXMLString(commandLineXml) || !parser.getRootNode(root)) {
        // An unreadable command line is not an error to the caller; args simply keeps what it
        // already held.
        return true;
    }
    for (const auto& [name, text] : parser.getMapFromNode(root)) {
        if (name == "instance" || name == "appID" || name == "appVersion") {
            continue;
        }
        std::string argument = "--" + name + "=" + text;
        // The whole argument is compared, value included: an excluded "--a=1" does not hold back
        // "--a=2".
        if (std::find(excluded.begin(), excluded.end(), argument) == excluded.end()) {
            args.push_back(std::move(argument));
        }
    }
    return true;
}

} // namespace K3ContainerCommonUtils
