// libxml2's blocks, counted: this test binary has the library allocate through
// its debugging allocator from the start, so that a test can see a document or
// a context that a clean-up path left behind.
#pragma once

namespace k3test {

// Blocks the library holds now, on every thread.
int liveXmlBlocks();

} // namespace k3test
