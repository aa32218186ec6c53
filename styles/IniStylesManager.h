// The INI style-sheet format: "[Section]" headers, "key = value" lines, ";"
// comments, "!" removal lines, "$Include" lines and "$" references.
#pragma once

#include "styles/FileStreamReader.h"
#include "styles/StylesManagerBase.h"

#include <sstream>
#include <string>
#include <string_view>

class IniStylesManager : public StylesManagerBase {
public:
    bool loadStylesFromStream(std::stringstream& stream) override;
    bool loadStylesFile(const std::string& path) override;

    // Parses style-sheet text held in memory (the same as a stream; used by the fuzzer).
    bool loadStylesFromText(const std::string& text);

    bool processStream(FileStreamReader& reader);

private:
    // Where a load stands between lines.
    struct LoadState {
        std::string current;  // header text of the current section, brackets included
        KeyValueMap<std::string, std::string>* entries = nullptr;  // the current section, when present
        bool sectionMissing = false;
        int includeCount = 0;  // runs on across re-opened sections
    };
    void processLine(std::string_view line, LoadState& state);
    // One pass over the text, lines and fields taken as views into it.
    void processText(std::string_view text);
};
