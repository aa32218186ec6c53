// The name that a mistyped one most likely meant, for k3host's error lines.
#pragma once

#include <string>
#include <vector>

namespace k3host {

// The name of `names` closest to `name` in edits (letter case aside), when it
// is close enough to be a slip: at most a third of the name's letters, and at
// least two, differ. Empty when none is.
std::string nearestName(const std::string& name, const std::vector<std::string>& names);

} // namespace k3host
