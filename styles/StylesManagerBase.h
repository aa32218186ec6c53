// Storage, lookups, customization and reference resolution shared by every
// style-sheet format; the formats add the two load operations.
#pragma once

#include "styles/IStylesManager.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class StylesManagerBase : public IStylesManager {
public:
    bool FindKeyInSection(const std::string& section, const std::string& key,
                          std::string& value) override;
    bool getMapForSection(const std::string& section,
                          KeyValueMap<std::string, std::string>& out) const override;
    bool setStyleCustomizationXMLPath(const std::string& path, const std::string& locale) override;
    void resolveDependencies() override;

    // One section without includes: merged into out (out's keys win) or copied over it.
    bool getMapForSectionInt(const std::string& section, KeyValueMap<std::string, std::string>& out,
                             bool merge) const;

protected:
    using Sections = std::map<std::string, KeyValueMap<std::string, std::string>>;

    Sections m_sections;
    std::string m_customFontFace;

private:
    struct Location {
        std::string section;
        std::string key;
    };
    // Buffers that resolving reuses from one reference to the next.
    struct ResolveScratch {
        std::vector<std::string*> chain;
        std::string target;
    };
    // Writes "section.key" that value (held in section) refers to into out;
    // false when value is plain.
    static bool getReferenceTarget(const std::string& section, const std::string& value,
                                   bool acceptMarked, std::string& out);
    static bool splitReference(std::string_view reference, Location& out);
    std::string* entryAt(const Location& location);
    // Resolves the reference held in value, the entry at start.
    void resolveChainFrom(const Location& start, std::string* value, ResolveScratch& scratch);
};
