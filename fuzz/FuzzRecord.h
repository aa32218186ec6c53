// One input of the boundary fuzzer (fuzz/ProcessMessageFuzz.cpp): a short
// scenario of steps for the module, laid out as bytes so that plain mutations
// stay inputs:
//     byte 0   bit 0: a fresh life (a new host and module, started, nothing
//              delivered yet) before the steps; otherwise the steps go to the
//              module as the inputs before left it
//              bits 1-7, in a fresh life: the life it is brought to before the
//              steps (kStartedUp and the others below); 0 leaves it as started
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
//                   kService: the desktop service runs from this step on (no
//                   fields; before the first record: from the input's start,
//                   while its life is prepared too);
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
// A payload or reply field that begins with kOptionMark (0x1F, which XML text
// never carries either) has an option byte next, then its text:
//     payload       bit 0: the record comes from a second host thread while the
//                   main thread serves the main loop
//     reply         bit 0: late: the host holds it until the module's join bound
//                   (5 s of virtual time) has passed since the send, and past any
//                   finalize under way on another thread meanwhile; bit 1: the
//                   host calls finalize from inside the send before it answers;
//                   exactly kOversizedReply: the text repeated past 16 MiB (one
//                   option byte in 256, as for the payload)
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
constexpr uint8_t kService = 0xFD;
constexpr uint8_t kOptionMark = 0x1F;
constexpr uint8_t kOptionBase = 0x40;  // every written option byte has it: never NUL nor a mark
constexpr uint8_t kOversizedReply = 0x58;

// The life a fresh one is brought to (header byte 0), through what a host and
// its applets would send: the stand-ins' answers first (a profile, an update
// waiting), "PreTSRCStartedUp", the avatar feature, "SignInComplete", "DoSelfUpdate";
// and the host's own choice of callbacks.
constexpr uint8_t kStartedUp = 1 << 1;        // "PreTSRCStartedUp"; the page then reports ready
                                              // and the service's start broadcast follows
constexpr uint8_t kHeadless = 1 << 2;         // closeWindow "true" on the command line
constexpr uint8_t kStartPending = 1 << 3;     // the service's start came before the page was
                                              // ready and waits for it: the page never reports
constexpr uint8_t kAvatar = 1 << 4;           // the user-context features turn the avatar on
constexpr uint8_t kUpdateAvailable = 1 << 5;  // a self-update is waiting and announced
constexpr uint8_t kSignedIn = 1 << 6;         // the business-logic applet has a user's profile
                                              // and, unless headless, signs in
constexpr uint8_t kNoLog = 1 << 7;            // the host's callback table has no log function
constexpr uint8_t kLifeBits = 0xFE;

struct FuzzReply {
    std::string text;  // empty: the host answers null
    bool late = false;
    bool finalize = false;
    bool oversized = false;
    bool operator==(const FuzzReply&) const = default;
};

struct FuzzRecord {
    std::string name;
    std::string payload;
    std::vector<FuzzReply> replies;
    int version = 2;
    size_t source = 0;  // index into sourceIDs()
    bool isAsync = false;
    bool mainThread = false;
    bool hasRequestID = false;
    bool isMsgExternal = false;
    bool secondThread = false;  // delivered from a host thread that is not the main one
    bool oversized() const {
        return hasRequestID && isMsgExternal && version == 2 && source == 1 && !isAsync && !mainThread;
    }
};

struct FuzzStep {
    enum class Kind { Record, Answer, CommandLine, Service };
    Kind kind = Kind::Record;
    FuzzRecord record;        // Kind::Record
    std::string receiver;     // Kind::Answer: receiver, message, text
    std::string message;      //   Kind::CommandLine: message is the element's name,
    std::string text;         //   text its value
};

struct FuzzInput {
    bool fresh = false;
    uint8_t life = 0;                // kStartedUp and the others; in a fresh life only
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

// A field's option byte and its text (0 and the field itself without the mark).
inline uint8_t takeOptions(std::string& field) {
    if (field.empty() || static_cast<uint8_t>(field[0]) != kOptionMark) return 0;
    const uint8_t options = field.size() > 1 ? static_cast<uint8_t>(field[1]) : 0;
    field.erase(0, std::min<size_t>(2, field.size()));
    return options;
}

inline FuzzReply replyOf(std::string field) {
    FuzzReply reply;
    const uint8_t options = takeOptions(field);
    reply.text = std::move(field);
    reply.oversized = options == kOversizedReply;
    reply.late = !reply.oversized && (options & 1);
    reply.finalize = !reply.oversized && (options & 2);
    return reply;
}

inline FuzzStep decodeStep(const uint8_t* data, size_t size, const std::vector<std::string>& names) {
    FuzzStep step;
    FuzzRecord& r = step.record;
    if (size < 2) return step;
    if (data[0] == kService) {
        step.kind = FuzzStep::Kind::Service;
        return step;
    }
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
    if (next < fields.size()) {
        r.payload = fields[next++];
        r.secondThread = takeOptions(r.payload) & 1;
    }
    for (; next < fields.size(); ++next) r.replies.push_back(replyOf(fields[next]));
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

// A text with its option byte, when it has options or could be taken for them.
inline std::string optioned(const std::string& text, uint8_t options) {
    std::string out = field(text);
    if (options == 0 && (out.empty() || static_cast<uint8_t>(out[0]) != kOptionMark)) return out;
    return std::string{static_cast<char>(kOptionMark), static_cast<char>(kOptionBase | options)} + out;
}

inline std::string replyField(const FuzzReply& reply) {
    if (reply.oversized) return optioned(reply.text, kOversizedReply);
    return optioned(reply.text, static_cast<uint8_t>((reply.late ? 1 : 0) | (reply.finalize ? 2 : 0)));
}

} // namespace detail

inline FuzzInput decode(const uint8_t* data, size_t size, const std::vector<std::string>& names) {
    FuzzInput input;
    if (size == 0) return input;
    input.fresh = data[0] & 1;
    input.life = data[0] & kLifeBits;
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
    if (step.kind == FuzzStep::Kind::Service) return out + static_cast<char>(kService) + '\0';
    if (step.kind != FuzzStep::Kind::Record) {
        const bool answer = step.kind == FuzzStep::Kind::Answer;
        out.push_back(static_cast<char>(answer ? kAnswer : kCommandLine));
        out.push_back('\0');
        if (answer) out += field(step.receiver) + '\0';
        return out + field(step.message) + '\0' + field(step.text);
    }
    const FuzzRecord& r = step.record;
    size_t index = names.size();
    for (size_t i = 0; i < names.size() && i < kService; ++i)
        if (names[i] == r.name) index = i;
    // Past the handled names and short of the directives: "the name is the first field".
    out.push_back(static_cast<char>(index < names.size() ? index : std::min<size_t>(names.size(), kService - 1)));
    out.push_back(static_cast<char>((r.version == 2 ? 1 : 0) | ((r.source & 7) << 1) | (r.isAsync ? 16 : 0) |
                                    (r.mainThread ? 32 : 0) | (r.hasRequestID ? 64 : 0) |
                                    (r.isMsgExternal ? 128 : 0)));
    if (index >= names.size()) out += field(r.name) + '\0';
    out += detail::optioned(r.payload, r.secondThread ? 1 : 0);
    for (const FuzzReply& reply : r.replies) out += '\0' + detail::replyField(reply);
    return out;
}

inline std::string encode(const FuzzInput& input, const std::vector<std::string>& names) {
    std::string out(1, static_cast<char>((input.fresh ? 1 : 0) | (input.life & kLifeBits)));
    out.push_back(static_cast<char>(input.failingAllocation & 0xFF));
    out.push_back(static_cast<char>((input.failingAllocation >> 8) & 0xFF));
    for (const FuzzStep& step : input.steps) out += encodeStep(step, names);
    return out;
}

} // namespace k3fuzz
