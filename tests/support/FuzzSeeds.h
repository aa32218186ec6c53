// Seeds for the boundary fuzzer from the tests' own traffic (K3_FUZZ_SEEDS
// names a folder), in the fuzzer's input form (fuzz/FuzzRecord.h):
//   - each harness's life as one scenario, "life-TEST-HASH": a fresh life with
//     the harness's command line, then every record the test sent, each after
//     the stand-ins' fixed answers the test had set by then;
//   - each record of a handled name that reached the module, alone, "NAME-HASH",
//     for the running module, with the replies the host gave to what the module
//     sent while it was handled.
// scripts/fuzz-seeds.sh picks from them.
#pragma once

#include "fuzz/FuzzRecord.h"
#include "host/Host.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace k3test {

bool fuzzSeedsWanted();
// One delivered record and the replies to the module's sends while it ran
// (nullopt: answered null); secondThread: delivered off the host's main thread.
void writeFuzzSeed(const k3host::HostMessage& record, const std::vector<std::optional<std::string>>& replies,
                   bool secondThread = false);
// Every delivery in a host's trace from entry `from` on, each with the
// replies to the sends that followed it.
void writeFuzzSeeds(const std::vector<k3host::TraceEntry>& trace, size_t from, bool secondThread = false);

class FuzzScenario {
public:
    explicit FuzzScenario(const std::vector<std::pair<std::string, std::string>>& commandLine);
    // A record the test sent; the fixed answers that changed since the last one come first.
    void sent(const k3host::Host& host, const k3host::HostMessage& record, bool secondThread = false);
    // Written once the life ends, when the test sent anything and the life
    // fits in a seed.
    void write() const;

private:
    k3fuzz::FuzzInput m_input;
    std::map<std::pair<std::string, std::string>, std::string> m_answers;  // (receiver, message) -> text
    // An answer longer than a seed may be was set: the life is no seed, and
    // nothing more of it is kept.
    bool m_oversized = false;
};

} // namespace k3test
