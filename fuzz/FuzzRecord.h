// One input of the boundary fuzzer (fuzz/ProcessMessageFuzz.cpp): a short
// scenario of steps for the module, laid out as bytes so that plain mutations
// stay inputs:
//     byte 0   bit 0: a fresh life (a new host and module, started, nothing
//              delivered yet) before the steps; otherwise the steps go to the
//              module as the inputs before left it
//     bytes 1-2  little-endian N: while the last record is handled, the module's
//              N-th allocation (operator new) on the delivering thread fails
//              with std::bad_alloc; 0: none fails
//     then     steps, each introduced by the byte 0x1E (a byte XML text never
//              carries) and made of two raw bytes and fields split by NUL:
//     step byte 0   the message name's index among the handled names (sorted);
//                   kAnswer: a stand-in's fixed answer, fields receiver,
//                   message, text (the tests' host.standIn(R).on(M, T));
//                   kCommandLine: an element of the host's XML command line,
//                   fields name, value (in a fresh life, before its start);
//                   any other: the message name is the first field
//     step byte 1   flags: bit 0 version 2, bits 1-3 the sender (sourceIDs()),
//                   bit 4 isAsync, bit 5 mainThread, bit 6 a request ID, bit 7
//                   isMsgExternal; exactly 0xC3 (version 2 from the UI core, a
//                   request ID, external, neither async nor main-thread) also
//                   makes the payload oversized (the target repeats it past the
//                   gateway's 16 MiB limit); one flag byte in 256, as each such
//                   run costs as much as a hundred others
//     fields        [the name,] the payload, then one reply per send of the
//                   module while the record is handled, in order (an empty
//                   field answers null; past the last one the host's stand-ins answer)
// The C record carries NUL-terminated texts, so a NUL never belongs to a field.
// Tests write what they do in this form for the seeds (scripts/fuzz-seeds.sh).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace k3fuzz {

inline const std::array<const char*, 8>& sourceIDs() {
    static const std::array<const char*, 8> ids{"K3Container_BL", "K3Container_UICore", "K3Container_UINative",
                                                "ODCS", "Core", "WebUI", "K3Prefs_CoreExt", "SelfUpdater"};
    return ids;
}

constexpr uint8_t kStepMark = 0x1E;
constexpr uint8_t kAnswer = 0xFF;
constexpr uint8_t kCommandLine = 0xFE;

struct FuzzRecord {
    std::string name;
    std::string payload;
    std::vector<std::string> replies;  // empty text: the host answers null
    int version = 2;
    size_t source = 0;  // index into sourceIDs()
    bool isAsync = false;
    bool mainThread = false;
    bool hasRequestID = false;
    bool isMsgExternal = false;
    bool oversized() const {
        return hasRequestID && isMsgExternal && version == 2 && source == 1 && !isAsync && !mainThread;
    }
};

struct FuzzStep {
    enum class Kind { Record, Answer, CommandLine };
    Kind kind = Kind::Record;
    FuzzRecord record;        // Kind::Record
    std::string receiver;     // Kind::Answer: receiver, message, text
    std::string message;      //   Kind::CommandLine: message is the element's name,
    std::string text;         //   text its value
};

struct FuzzInput {
    bool fresh = false;
    unsigned failingAllocation = 0;  // in the last record; 0: none
    std::vector<FuzzStep> steps;
};

// A record's flag byte, as step byte 1 lays it out.
inline void setFlags(FuzzRecord& r, uint8_t flags) {
    r.version = (flags & 1) ? 2 : 1;
    r.source = (flags >> 1) & 7;
    r.isAsync = flags & 16;
    r.mainThread = flags & 32;
    r.hasRequestID = flags & 64;
    r.isMsgExternal = flags & 128;
}

namespace detail {

inline std::vector<std::string> splitFields(const uint8_t* data, size_t size) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) fields.emplace_back();
        else fields.back().push_back(static_cast<char>(data[i]));
    }
    return fields;
}

inline FuzzStep decodeStep(const uint8_t* data, size_t size, const std::vector<std::string>& names) {
    FuzzStep step;
    FuzzRecord& r = step.record;
    if (size < 2) return step;
    std::vector<std::string> fields = splitFields(data + 2, size - 2);
    auto field = [&fields](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    if (data[0] == kAnswer || data[0] == kCommandLine) {
        step.kind = data[0] == kAnswer ? FuzzStep::Kind::Answer : FuzzStep::Kind::CommandLine;
        if (step.kind == FuzzStep::Kind::Answer) {
            step.receiver = field(0);
            step.message = field(1);
            step.text = field(2);
        } else {
            step.message = field(0);
            step.text = field(1);
        }
        return step;
    }
    setFlags(r, data[1]);
    size_t next = 0;
    if (data[0] < names.size()) r.name = names[data[0]];
    else r.name = fields[next++];
    if (next < fields.size()) r.payload = fields[next++];
    r.replies.assign(fields.begin() + static_cast<std::ptrdiff_t>(std::min(next, fields.size())), fields.end());
    return step;
}

// Fields cannot hold the step mark; it is dropped (XML text never has it).
inline std::string field(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (static_cast<uint8_t>(c) != kStepMark) out.push_back(c);
    return out;
}

} // namespace detail

inline FuzzInput decode(const uint8_t* data, size_t size, const std::vector<std::string>& names) {
    FuzzInput input;
    if (size == 0) return input;
    input.fresh = data[0] & 1;
    if (size >= 3) input.failingAllocation = data[1] | (unsigned(data[2]) << 8);
    size_t i = 3;
    while (i < size && data[i] != kStepMark) ++i;  // bytes before the first mark mean nothing
    while (i < size) {
        const size_t begin = ++i;
        // A step's two leading bytes are raw: either may be the mark.
        size_t end = std::min(begin + 2, size);
        while (end < size && data[end] != kStepMark) ++end;
        if (end - begin >= 2) input.steps.push_back(detail::decodeStep(data + begin, end - begin, names));
        i = end;
    }
    return input;
}

inline std::string encodeStep(const FuzzStep& step, const std::vector<std::string>& names) {
    using detail::field;
    std::string out(1, static_cast<char>(kStepMark));
    if (step.kind != FuzzStep::Kind::Record) {
        const bool answer = step.kind == FuzzStep::Kind::Answer;
        out.push_back(static_cast<char>(answer ? kAnswer : kCommandLine));
        out.push_back('\0');
        if (answer) out += field(step.receiver) + '\0';
        return out + field(step.message) + '\0' + field(step.text);
    }
    const FuzzRecord& r = step.record;
    size_t index = names.size();
    for (size_t i = 0; i < names.size() && i < kCommandLine; ++i)
        if (names[i] == r.name) index = i;
    // Past the handled names and short of the directives: "the name is the first field".
    out.push_back(static_cast<char>(index < names.size() ? index : std::min<size_t>(names.size(), kCommandLine - 1)));
    out.push_back(static_cast<char>((r.version == 2 ? 1 : 0) | ((r.source & 7) << 1) | (r.isAsync ? 16 : 0) |
                                    (r.mainThread ? 32 : 0) | (r.hasRequestID ? 64 : 0) |
                                    (r.isMsgExternal ? 128 : 0)));
    if (index >= names.size()) out += field(r.name) + '\0';
    out += field(r.payload);
    for (const std::string& reply : r.replies) out += '\0' + field(reply);
    return out;
}

inline std::string encode(const FuzzInput& input, const std::vector<std::string>& names) {
    std::string out(1, static_cast<char>(input.fresh ? 1 : 0));
    out.push_back(static_cast<char>(input.failingAllocation & 0xFF));
    out.push_back(static_cast<char>((input.failingAllocation >> 8) & 0xFF));
    for (const FuzzStep& step : input.steps) out += encodeStep(step, names);
    return out;
}

} // namespace k3fuzz
