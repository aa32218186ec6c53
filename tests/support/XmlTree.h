// Test helper: reads XML text with libxml2 directly (not through the module's
// wrapper) and describes the element tree in one line, so a test can compare
// a writer's output by structure, order and texts, whatever its layout:
//   "Dock(showCount=true,count=3)"
// An element without child elements is written name=text; one with child
// elements is written name(children...). Text is shown unescaped.
#pragma once

#include <string>

namespace XmlTree {

// The one-line description of the whole document, or "<unparsable>".
std::string describe(const std::string& xml);

} // namespace XmlTree
