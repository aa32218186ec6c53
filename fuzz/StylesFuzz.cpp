// Arbitrary bytes as a style sheet, then the look-ups the views make.
#include "styles/IniStylesManager.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniStylesManager styles;
    if (!styles.loadStylesFromText(text)) return 0;
    // Look up the sections and keys the text names, so references get resolved.
    std::istringstream lines(text);
    std::string line, section = "[Colors]", value;
    for (int n = 0; n < 64 && std::getline(lines, line); ++n) {
        if (!line.empty() && line[0] == '[') {
            section = line.substr(0, line.find(']') + 1);
            KeyValueMap<std::string, std::string> out;
            styles.getMapForSection(section, out);
        } else if (const size_t eq = line.find('='); eq != std::string::npos) {
            styles.FindKeyInSection(section, line.substr(0, eq), value);
        }
    }
    return 0;
}
