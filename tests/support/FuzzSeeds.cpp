/*
 * Encodes messages that crossed the module boundary as fuzz inputs and stores each as a file. Two
 * paths meet in writeSeed: writeFuzzSeeds cuts a trace into deliveries and passes them to
 * writeFuzzSeed, one record per input, while FuzzScenario collects command line, answers and
 * records as steps of one input until write(). Both encode against the same list from
 * handledNames().
 */
#include "support/FuzzSeeds.h"

#include "core/MessageHandler.h"
#include "fuzz/FuzzRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace k3test {

namespace {
constexpr size_t kMaxSeed = 64 * 1024;  // the fuzzer's longest input
constexpr size_t kMaxReplies = 32;

// Built on the first call and then shared. writeFuzzSeed searches it by bisection, so names() has
// to return it sorted.
const std::vector<std::string>& handledNames() {
    static const std::vector<std::string> all = MessageHandler().names();
    return all;
}

k3fuzz::FuzzRecord recordOf(const k3host::HostMessage& record) {
    k3fuzz::FuzzRecord r;
    r.name = record.message;
    r.payload = record.xmlData;
    r.version = record.version;
    // The source is stored as an index into sourceIDs(); an ID that is not listed leaves r.source
    // at its default.
    const auto& ids = k3fuzz::sourceIDs();
    for (size_t i = 0; i < ids.size(); ++i)
        if (record.sourceID == ids[i]) r.source = i;
    r.isAsync = record.isAsync;
    r.mainThread = record.mainThread;
    // Only the presence of a request ID is kept, not its text.
    r.hasRequestID = !record.requestID.empty();
    r.isMsgExternal = record.isMsgExternal;
    return r;
}

// FOLDER/BASE-HASH, where equal inputs share a file (FNV-1a).
void writeSeed(const std::string& base, const std::string& bytes) {
    // Too long a seed is dropped whole rather than cut.
    if (bytes.size() > kMaxSeed) return;
    // The variable must be set by now, since a string cannot be built from null. writeFuzzSeed
    // checks this itself; FuzzScenario::write relies on the harness making a scenario only while
    // seeds are wanted.
    const std::string folder = std::getenv("K3_FUZZ_SEEDS");
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    // Holds a dash, 16 hex digits and the terminating zero: 18 bytes.
    char suffix[20];
    std::snprintf(suffix, sizeof(suffix), "-%016llx", static_cast<unsigned long long>(hash));
    std::string name = base.empty() ? "empty" : base.substr(0, 100);
    // A slash would be read as a subfolder, so "a/b" becomes "a_b".
    for (char& c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 32) c = '_';
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::ofstream(folder + "/" + name + suffix, std::ios::binary) << bytes;
}
} // namespace

void writeFuzzSeed(const k3host::HostMessage& record, const std::vector<std::optional<std::string>>& replies,
                   bool secondThread) {
    const auto& names = handledNames();
    if (!fuzzSeedsWanted() || !std::binary_search(names.begin(), names.end(), record.message)) return;
    k3fuzz::FuzzInput input;
    input.steps.emplace_back();
    // This reference points into input.steps, so no step may be added while it is in use.
    k3fuzz::FuzzRecord& r = input.steps.back().record;
    r = recordOf(record);
    r.secondThread = secondThread;
    // Replies past the limit are left out, and a null reply is stored as an empty one.
    for (size_t i = 0; i < replies.size() && i < kMaxReplies; ++i) r.replies.push_back({replies[i].value_or("")});
    writeSeed(record.message, k3fuzz::encode(input, names));
}

bool fuzzSeedsWanted() {
    // Unset and empty both mean that no seeds are written.
    const char* folder = std::getenv("K3_FUZZ_SEEDS");
    return folder && *folder;
}

void writeFuzzSeeds(const std::vector<k3host::TraceEntry>& trace, size_t from, bool secondThread) {
    if (!fuzzSeedsWanted()) return;
    // A delivery is traced before the module runs, so what the module sends
    // while it is handled follows its entry.
    const k3host::HostMessage* record = nullptr;
    std::vector<std::optional<std::string>> replies;
    // A delivery is written once the next one shows that its replies are complete. For the entries
    // to A, from x, from y, to B, seed A gets two replies and B none. Sends before the first
    // delivery belong to no record and are cleared with it.
    for (size_t i = from; i < trace.size(); ++i) {
        const k3host::TraceEntry& entry = trace[i];
        if (entry.direction == k3host::Direction::FromModule) {
            replies.push_back(entry.reply);
            continue;
        }
        if (record) writeFuzzSeed(*record, replies, secondThread);
        record = &entry.message;
        replies.clear();
    }
    // The last delivery has no successor to trigger its writing.
    if (record) writeFuzzSeed(*record, replies, secondThread);
}

FuzzScenario::FuzzScenario(const std::vector<std::pair<std::string, std::string>>& commandLine) {
    m_input.fresh = true;
    for (const auto& [name, value] : commandLine) {
        k3fuzz::FuzzStep step;
        step.kind = k3fuzz::FuzzStep::Kind::CommandLine;
        step.message = name;
        step.text = value;
        m_input.steps.push_back(step);
    }
}

void FuzzScenario::sent(const k3host::Host& host, const k3host::HostMessage& record, bool secondThread) {
    if (m_oversized) return;
    for (const k3host::StandIn* standIn : host.standIns()) {
        const std::string receiver = standIn->id().empty() ? standIn->targetType() : standIn->id();
        for (const auto& [message, text] : standIn->fixedAnswers()) {
            if (text.size() > kMaxSeed) {
                m_oversized = true;
                m_input.steps.clear();
                m_answers.clear();
                return;
            }
            // try_emplace leaves an existing text alone, so the comparison sees the old one.
            // "false" set once gives a step, still "false" at the next send gives none, and a
            // change to "true" gives another.
            auto [it, added] = m_answers.try_emplace({receiver, message}, text);
            if (!added && it->second == text) continue;
            it->second = text;
            k3fuzz::FuzzStep step;
            step.kind = k3fuzz::FuzzStep::Kind::Answer;
            step.receiver = receiver;
            step.message = message;
            step.text = text;
            m_input.steps.push_back(step);
        }
    }
    // Added after the answers, so that they precede the record that may depend on them.
    k3fuzz::FuzzStep step;
    step.record = recordOf(record);
    step.record.secondThread = secondThread;
    m_input.steps.push_back(step);
}

void FuzzScenario::write() const {
    if (m_oversized) return;
    const auto isRecord = [](const k3fuzz::FuzzStep& s) { return s.kind == k3fuzz::FuzzStep::Kind::Record; };
    if (std::none_of(m_input.steps.begin(), m_input.steps.end(), isRecord)) return;
    std::string test = "life";
    // Null when no test is running; the name is then just "life", otherwise "life-Suite.Name".
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test += std::string("-") + info->test_suite_name() + "." + info->name();
    writeSeed(test, k3fuzz::encode(m_input, handledNames()));
}

} // namespace k3test
