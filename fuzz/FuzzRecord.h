// One input of the boundary fuzzer (fuzz/ProcessMessageFuzz.cpp): a record for
// processMessage and the replies the host gives to what the module sends while
// it handles the record. Laid out as bytes so that plain mutations stay inputs:
//     byte 0   the message name's index among the handled names (sorted), or,
//              from the count of names on, "the name is the first field"
//     byte 1   flags: bit 0 version 2, bits 1-3 the sender (sourceIDs()),
//              bit 4 isAsync, bit 5 mainThread, bit 6 a request ID, bit 7 isMsgExternal;
//              exactly 0xC3 (version 2 from the UI core, a request ID,
//              external, neither async nor main-thread) also makes the payload
//              oversized (the target repeats it past the gateway's 16 MiB
//              limit); one flag byte in 256, as each such run costs as much
//              as a hundred others
//     then     fields split by NUL: [the name,] the payload, then one reply per
//              send of the module, in order (an empty field answers null; past
//              the last one the host's stand-ins answer)
// The C record carries NUL-terminated texts, so a NUL never belongs to a field.
// Tests write their records in this form for the seeds (scripts/fuzz-seeds.sh).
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

inline FuzzRecord decode(const uint8_t* data, size_t size, const std::vector<std::string>& names) {
    FuzzRecord r;
    if (size < 2) return r;
    const uint8_t flags = data[1];
    r.version = (flags & 1) ? 2 : 1;
    r.source = (flags >> 1) & 7;
    r.isAsync = flags & 16;
    r.mainThread = flags & 32;
    r.hasRequestID = flags & 64;
    r.isMsgExternal = flags & 128;
    std::vector<std::string> fields(1);
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == 0) fields.emplace_back();
        else fields.back().push_back(static_cast<char>(data[i]));
    }
    size_t next = 0;
    if (data[0] < names.size()) r.name = names[data[0]];
    else r.name = fields[next++];
    if (next < fields.size()) r.payload = fields[next++];
    r.replies.assign(fields.begin() + static_cast<std::ptrdiff_t>(std::min(next, fields.size())), fields.end());
    return r;
}

inline std::string encode(const FuzzRecord& r, const std::vector<std::string>& names) {
    size_t index = names.size();
    for (size_t i = 0; i < names.size() && i < 256; ++i)
        if (names[i] == r.name) index = i;
    std::string out;
    out.push_back(static_cast<char>(index < 256 ? index : 255));
    out.push_back(static_cast<char>((r.version == 2 ? 1 : 0) | ((r.source & 7) << 1) | (r.isAsync ? 16 : 0) |
                                    (r.mainThread ? 32 : 0) | (r.hasRequestID ? 64 : 0) |
                                    (r.isMsgExternal ? 128 : 0)));
    if (index >= names.size()) out += r.name + '\0';
    out += r.payload;
    for (const std::string& reply : r.replies) out += '\0' + reply;
    return out;
}

} // namespace k3fuzz
