// Requests to the localisation applet that name its dictionary folder, and the
// desktop service's arguments taken from the module's XML command line.
#pragma once

#include <string>
#include <vector>

namespace K3ContainerCommonUtils {

// locale := the applet's answer; "en_US" and false when it gives none.
bool getLocale(std::string& locale);

// The dictionary folder named by text requests: beside the host's folder.
std::string getDictionaryPathForTexts();
// The dictionary folder named by the locale request: as above, unless the host
// lives in the desktop-components folder, then below the product's folder.
std::string getDictionaryPathForLocale();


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
