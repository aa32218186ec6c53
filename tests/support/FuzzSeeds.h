// Seeds for the boundary fuzzer from the tests' own traffic: with K3_FUZZ_SEEDS
// naming a folder, every record of a handled name that a test delivers to the
// module is written there
// in the fuzzer's input form (fuzz/FuzzRecord.h), with the replies the host gave
// to what the module sent meanwhile. scripts/fuzz-seeds.sh picks from them.
#pragma once

#include "host/Host.h"

#include <optional>
#include <string>
#include <vector>

namespace k3test {

// One delivered record and the replies to the module's sends while it ran
// (nullopt: answered null).
void writeFuzzSeed(const k3host::HostMessage& record, const std::vector<std::optional<std::string>>& replies);
bool fuzzSeedsWanted();
// Every delivery in a host's trace from entry `from` on, each with the
// replies recorded since the one before.
void writeFuzzSeeds(const std::vector<k3host::TraceEntry>& trace, size_t from);

} // namespace k3test
