// What the window-system stand-in itself has to say (an alert answered with its
// default button because nobody was there to answer it, a modal script that ran
// out). Lines are kept for tests and the screen dump, and go to a sink that the
// host sets (default: standard error).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace k3platform {

using PlatformLogSink = std::function<void(const std::string& line)>;

void platformLog(const std::string& line);
// Replaces the sink; an empty function silences it. Returns the previous one.
PlatformLogSink setPlatformLogSink(PlatformLogSink sink);
// Every line logged since the last clear (tests).
std::vector<std::string> platformLogLines();
void clearPlatformLog();

} // namespace k3platform
