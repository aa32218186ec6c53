// The INI style-sheet format: "[Section]" headers, "key = value" lines, ";"
// comments, "!" removal lines, "$Include" lines and "$" references.
#pragma once

#include "styles/FileStreamReader.h"
#include "styles/StylesManagerBase.h"

#include <sstream>
#include <string>

class IniStylesManager : public StylesManagerBase {
public:
    bool loadStylesFromStream(std::stringstream& stream) override;
    bool loadStylesFile(const std::string& path) override;

    // Parses style-sheet text held in memory (the same as a stream; used by the fuzzer).
    bool loadStylesFromText(const std::string& text);

    bool processStream(FileStreamReader& reader);
};
