// A loaded style sheet: sections named by their header text with the brackets
// ("[HyperLinkTextContactCustomerSupport]"), each a map of key to value.
// Managers are created by StylesManagerFactory and owned by the registry.
#pragma once

#include "styles/KeyValueMap.h"

#include <sstream>
#include <string>

class IStylesManager {
public:
    virtual ~IStylesManager() = default;

    // Parses the whole stream as a style sheet; false when it is empty or unreadable.
    virtual bool loadStylesFromStream(std::stringstream& stream) = 0;
    // Parses the file and then its overlay "<path>.<OS locale>"; true when either parsed.
    virtual bool loadStylesFile(const std::string& path) = 0;
    // Exact lookup: no includes followed, removal markers are ordinary keys.
    // value is left untouched when the section or the key is missing.
    virtual bool FindKeyInSection(const std::string& section, const std::string& key,
                                  std::string& value) = 0;
    // The section merged with its includes, removal markers applied, added to
    // out (entries already in out win). True when the section exists.
    virtual bool getMapForSection(const std::string& section,
                                  KeyValueMap<std::string, std::string>& out) const = 0;
    // Picks the font face for locale (the OS locale when empty) from a
    // "StyleCustomization.xml"; it applies to "FontFace" lines parsed later.
    virtual bool setStyleCustomizationXMLPath(const std::string& path,
                                              const std::string& locale) = 0;
    // Replaces every "$" reference whose chain ends in a plain value.
    virtual void resolveDependencies() = 0;
};
