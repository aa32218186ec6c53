// Fonts usable by this process only (fontconfig's application fonts on the
// current configuration). Registering a file twice keeps one registration;
// unregistering removes the given files and keeps every other one.
#pragma once

#include <string>
#include <vector>

namespace k3platform::fonts {

// Registers each file; false when one of them could not be registered.
bool registerForProcess(const std::vector<std::string>& files);
void unregisterForProcess(const std::vector<std::string>& files);
// The files currently registered for the process, sorted.
std::vector<std::string> processFontFiles();

} // namespace k3platform::fonts
