// Storage, lookups, customization and reference resolution shared by every
// style-sheet format; the formats add the two load operations.
#pragma once

#include "styles/IStylesManager.h"

#include <map>
#include <set>
#include <string>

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
    // "section.key" that value (held in section) refers to; empty when it is plain.
    static std::string getReferenceTarget(const std::string& section, const std::string& value,
                                          bool acceptMarked);
    static bool splitReference(const std::string& reference, Location& out);
    // Moves cursor to the next unmarked reference at or after it, in sheet order.
    bool findNextReferenceEntry(Location& cursor) const;
    std::string* entryAt(const Location& location);
    void resolveChainFrom(const Location& start);
};
