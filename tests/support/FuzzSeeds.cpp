#include "support/FuzzSeeds.h"

#include "core/MessageHandler.h"
#include "fuzz/FuzzRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace k3test {

namespace {
constexpr size_t kMaxSeed = 64 * 1024;  // the fuzzer's longest input
constexpr size_t kMaxReplies = 32;

const std::vector<std::string>& handledNames() {
    static const std::vector<std::string> all = MessageHandler().names();
    return all;
}
} // namespace

void writeFuzzSeed(const k3host::HostMessage& record, const std::vector<std::optional<std::string>>& replies) {
    const auto& names = handledNames();
    if (!fuzzSeedsWanted() || !std::binary_search(names.begin(), names.end(), record.message)) return;
    const std::string folder = std::getenv("K3_FUZZ_SEEDS");
    k3fuzz::FuzzRecord r;
    r.name = record.message;
    r.payload = record.xmlData;
    r.version = record.version;
    const auto& ids = k3fuzz::sourceIDs();
    for (size_t i = 0; i < ids.size(); ++i)
        if (record.sourceID == ids[i]) r.source = i;
    r.isAsync = record.isAsync;
    r.mainThread = record.mainThread;
    r.hasRequestID = !record.requestID.empty();
    r.isMsgExternal = record.isMsgExternal;
    for (size_t i = 0; i < replies.size() && i < kMaxReplies; ++i) r.replies.push_back(replies[i].value_or(""));
    const std::string bytes = k3fuzz::encode(r, names);
    if (bytes.size() > kMaxSeed) return;
    uint64_t hash = 1469598103934665603ull;  // FNV-1a: equal records share a file
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    char suffix[20];
    std::snprintf(suffix, sizeof(suffix), "-%016llx", static_cast<unsigned long long>(hash));
    std::string base = record.message.empty() ? "empty" : record.message;
    for (char& c : base)
        if (c == '/' || static_cast<unsigned char>(c) < 32) c = '_';
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::ofstream(folder + "/" + base.substr(0, 80) + suffix, std::ios::binary) << bytes;
}

bool fuzzSeedsWanted() {
    const char* folder = std::getenv("K3_FUZZ_SEEDS");
    return folder && *folder;
}

void writeFuzzSeeds(const std::vector<k3host::TraceEntry>& trace, size_t from) {
    if (!fuzzSeedsWanted()) return;
    // An entry is kept when its call returns, so the module's sends made while
    // a record was handled come just before that record's entry.
    std::vector<std::optional<std::string>> replies;
    for (size_t i = from; i < trace.size(); ++i) {
        const k3host::TraceEntry& entry = trace[i];
        if (entry.direction == k3host::Direction::FromModule) {
            replies.push_back(entry.reply);
        } else {
            writeFuzzSeed(entry.message, replies);
            replies.clear();
        }
    }
}

} // namespace k3test
