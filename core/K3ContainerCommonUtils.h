// Requests to the localisation applet that name its dictionary folder.
#pragma once

#include <string>

namespace K3ContainerCommonUtils {

// locale := the applet's answer; "en_US" and false when it gives none.
bool getLocale(std::string& locale);

// The dictionary folder named by text requests: beside the host's folder.
std::string getDictionaryPathForTexts();
// The dictionary folder named by the locale request: as above, unless the host
// lives in the desktop-components folder, then below the product's folder.
std::string getDictionaryPathForLocale();

} // namespace K3ContainerCommonUtils
