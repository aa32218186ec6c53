// The English texts of the localisation keys the module asks for, so that a
// host run without a data folder of its own shows words instead of nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace k3host {

using StringTable = std::vector<std::pair<std::string, std::string>>;

// Key and text, in the order of the file.
const StringTable& defaultEnglishTexts();

// Writes the texts as a table of the localisation applet (LocalisationApplet.h)
// unless the file is there already; false when it could not be written.
bool installDefaultStringTable(const std::string& tableFile);

} // namespace k3host
