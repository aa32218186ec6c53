// One preference panel: the applet that shows it and three texts about it.
#pragma once

#include <string>

struct PrefPanelMetaData {
    std::string appletID;
    std::string appletVersion;
    std::string appletInstanceID;
    std::string panelName;
    std::string panelTitle;
    std::string panelPath;
};
