#include "faults/XmlBlocks.h"

#include <libxml/xmlmemory.h>

namespace {
// Before main: every block the library hands out must come from the same
// allocator as the one that takes it back.
const bool g_counting =
    xmlMemSetup(xmlMemFree, xmlMemMalloc, xmlMemRealloc, xmlMemoryStrdup) == 0;
} // namespace

namespace k3test {

int liveXmlBlocks() { return g_counting ? xmlMemBlocks() : -1; }

} // namespace k3test
