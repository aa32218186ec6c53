// Client of the host's localisation applet ("LocManager_CoreExt"): the text of
// a localisation key, the texts of many keys into a cache, the module's locale.
#pragma once

#include "core/FillOnce.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class LocManager {
public:
    LocManager() = default;
    LocManager(const LocManager&) = delete;
    LocManager& operator=(const LocManager&) = delete;

    // Asks the applet the first time only, whatever the threads (a caller
    // during the request waits for it); never empty afterwards.
    std::string getLocale();
    // The cached text, else one request; empty when the applet has none.
    std::string getLocalizedData(const std::string& key);
    // One request for all keys; their texts go into the cache. Always true.
    bool getAllLocalizedStrings(const std::vector<std::string>& keys);

private:
    // Guards the locale and the cache, which handlers on other threads read too
    // ("GetOSLocale" arrives off the main thread); never held across a send.
    std::mutex cacheLock;
    FillOnce localeFill;
    std::string locale;
    std::map<std::string, std::string> stringCache;
};
