// The settings of one asset server, as the drive requests carry them.
#pragma once

#include <string>

struct OxmPreferences {
    std::string host;
    std::string port;     // decimal text
    std::string drive;    // the name the content is mounted under
    std::string useSsl;   // "true" or "false"
    std::string damRoot;  // root of the asset content on the server
};
