// The desktop service's command-line arguments, taken from the module's own
// XML command line.
#pragma once

#include <string>
#include <vector>

namespace K3ContainerCommonUtils {

// Appends "--NAME=TEXT" for every child of the context's command line but
// "instance", "appID" and "appVersion", in ascending byte order of the names
// (of duplicates the first), leaving out every argument listed in excluded.
// Nothing is appended when the command line does not parse. Always true.
bool getArgumentVectorFromCommandLineXml(std::vector<std::string>& args,
                                         const std::vector<std::string>& excluded);
// The same for a given command line.
bool getArgumentVectorFromCommandLineXml(const std::string& commandLineXml, std::vector<std::string>& args,
                                         const std::vector<std::string>& excluded);

} // namespace K3ContainerCommonUtils
