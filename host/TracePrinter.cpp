/*
 * Turns trace entries into text or JSON lines and writes them to one stream. An inbound message
 * passes deliveryBegins() and later deliveryEnds() on the same thread, which push and pop its
 * sequence number on a thread-local stack; the stack's depth gives the indent and its top the JSON
 * "within". Complete records go through recorded(), where look-ups may be held back in a
 * thread-local fold. emit() prints that fold before a new line, so the order of events is kept.
 * One mutex guards the options and the writing, and the stream pointer is atomic.
 */
#include "host/TracePrinter.h"

#include "host/HostXml.h"
#include "host/SecretMask.h"
#include "platform/Utf8.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace k3host {
namespace {
constexpr const char* kNotHandled = "MethodNotFoundError";

// The shown deliveries running on this thread, innermost last: what a record
// sent on this thread is nested in.
thread_local std::vector<uint64_t> t_deliveries;

// Look-ups of this thread not printed yet: consecutive ones with the same
// line head become one line.
struct Fold {
    // The head includes the indent, so look-ups at another depth start a new fold.
    std::string head;
    size_t count = 0;
    size_t answered = 0;
    std::string keys;  // KEY "TEXT", ..., as far as a line could show them
};
thread_local std::optional<Fold> t_fold;

// deliveryBegins() prints before it pushes and deliveryEnds() prints after it pops, so a message
// and its reply share one indent.
std::string indent() { return std::string(4 * t_deliveries.size(), ' '); }

// The shape is 8-4-4-4-12, with dashes at 8, 13, 18 and 23 and hex digits elsewhere. lineHead()
// shortens just such IDs and leaves other instance IDs whole.
bool isGuid(const std::string& id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

// What cut() appends.
size_t markerSize(size_t fullSize) { return std::strlen("… ( bytes)") + std::to_string(fullSize).size(); }

// The text within `width` bytes, and cut after kCutAt at the most.
std::string shorten(const std::string& text, size_t fullSize, size_t width) {
    if (text.size() <= std::min(width, TracePrinter::kCutAt)) return text;
    const size_t marker = markerSize(fullSize);
    // Room is taken off for the marker, which for a size of 1000 is 12 + 4 = 16 bytes ("…" counts
    // three). A width of 298 keeps 282 bytes of text. With less room than the marker needs, keep
    // is 0 instead of wrapping round.
    const size_t keep = std::min(TracePrinter::kCutAt, width > marker ? width - marker : 0);
    return TracePrinter::cut(text, fullSize, keep);
}

// Widths for two texts that need `a` and `b` bytes and share `room`: what one
// needs of less than half goes whole, the rest to the other.
std::pair<size_t, size_t> share(size_t a, size_t b, size_t room) {
    // Example with room 302: needs of 316 and 4 give 298 and 4; needs of 316 and 316 give 151
    // each.
    if (a + b <= room) return {a, b};
    if (a <= room / 2) return {a, room - a};
    if (b <= room / 2) return {room - b, b};
    return {room / 2, room - room / 2};
}

// The text cut to `width` bytes at a character's end, "…" marking a cut.
std::string clip(const std::string& text, size_t width) {
    if (text.size() <= width) return text;
    const size_t room = width > std::strlen("…") ? width - std::strlen("…") : 0;
    size_t end = 0;
    for (size_t next; (next = end + k3platform::utf8CharacterLength(text, end)) <= room;) end = next;
    return text.substr(0, end) + "…";
}
} // namespace

void TracePrinter::setOptions(TraceOptions options) {
    std::lock_guard lock(m_mutex);
    m_options = std::move(options);
}

TraceOptions TracePrinter::options() const {
    std::lock_guard lock(m_mutex);
    return m_options;
}

std::string TracePrinter::oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool lastSpace = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            // A break right after a break or its blanks adds nothing: "a\n\t b" becomes "a b".
            // Runs of plain blanks elsewhere stay.
            if (!lastSpace) out += ' ';
            lastSpace = true;
            continue;
        }
        if (lastSpace && c == ' ') continue;
        lastSpace = false;
        out += c;
    }
    return out;
}

std::string TracePrinter::replyText(const Reply& reply) {
    if (!reply) return "(null)";
    if (reply->empty()) return "\"\"";
    return oneLine(*reply);
}

std::string TracePrinter::cut(const std::string& text, size_t fullSize, size_t limit) {
    // From here on the text is longer than limit, so the loop below does not run past its end.
    if (text.size() <= limit) return text;
    // The last whole character that fits: no character is split.
    size_t end = 0;
    for (size_t next; (next = end + k3platform::utf8CharacterLength(text, end)) <= limit;) end = next;
    return text.substr(0, end) + "… (" + std::to_string(fullSize) + " bytes)";
}

bool TracePrinter::full() const {
    std::lock_guard lock(m_mutex);
    return m_options.full;
}

bool TracePrinter::json() const {
    std::lock_guard lock(m_mutex);
    return m_options.format == TraceOptions::Format::Json;
}

bool TracePrinter::shown(const TraceEntry& entry) const {
    if (!m_stream.load()) return false;
    std::lock_guard lock(m_mutex);
    // Hiding matches the exact name. A hidden inbound message is not pushed either, so the records
    // it causes are indented as if it were absent.
    return !m_options.hidden.count(entry.message.message);
}

namespace {
// The line up to the payload: the indent, the direction, the addresses, the
// name and the delivery hints.
std::string lineHead(const TraceEntry& e, bool whole) {
    HostMessage m = e.message;
    if (!whole) {
        // The module's instance GUID would otherwise fill half of every line.
        if (isGuid(m.targetInstanceID)) m.targetInstanceID.resize(8);
        if (isGuid(m.sourceInstanceID)) m.sourceInstanceID.resize(8);
    }
    std::string head = indent() + (e.direction == Direction::ToModule ? "in  " : "out ");
    head += m.targetText() + " " + m.message;
    if (!m.sourceID.empty()) head += " from " + m.sourceText();
    if (m.isAsync) head += " [async]";
    if (m.mainThread) head += " [main]";
    return head;
}
} // namespace

std::string TracePrinter::textLine(const TraceEntry& e, bool withReply) const {
    const HostMessage& m = e.message;
    const bool whole = full();
    const std::string head = lineHead(e, whole);
    std::string tail;
    bool replied = false;
    // The order decides: a queued record shows that even when its receiver is "none". Without
    // withReply the tail stays empty, since the reply gets a line of its own later.
    if (e.queued) tail = " -> queued";
    else if (e.receiver == "none") tail = " -> no receiver";
    else if (!withReply) tail.clear();
    else if (m.isAsync) tail = " -> taken at once";
    else replied = true;

    // Records that carry a credential are sent with logging off: nothing of them is shown.
    const bool payloadText = m.enableLog && !m.xmlData.empty();
    const std::string payload = !m.enableLog ? "(not logged)" : payloadText ? oneLine(m.xmlData) : "(none)";
    const bool replyText = replied && m.enableLog;
    // Qualified because the local bool replyText hides the function.
    const std::string reply = !replied ? "" : replyText ? TracePrinter::replyText(e.reply) : "(not logged)";
    std::string shownPayload = payload, shownReply = reply;
    if (!whole) {
        const size_t fixed = head.size() + std::strlen(" payload: ") + tail.size() + (replied ? std::strlen(" reply: ") : 0);
        const size_t room = kLineLimit > fixed ? kLineLimit - fixed : 0;
        const size_t replySize = e.reply ? e.reply->size() : 0;
        // What the text takes under the kCutAt limit alone: 1000 bytes need up to 300 + 16 = 316.
        // Fixed words like "(none)" count at full length and are not cut.
        const size_t needPayload = payloadText ? shorten(payload, m.xmlData.size(), std::string::npos).size() : payload.size();
        const size_t needReply = replyText ? shorten(reply, replySize, std::string::npos).size() : reply.size();
        // With a head of 80 bytes and no tail, fixed is 80 + 10 + 8 = 98 and room 302. Needs of
        // 316 and 4 share out as 298 and 4, which fills the line to 400.
        const auto [payloadWidth, replyWidth] = share(needPayload, needReply, room);
        // The size named in the marker is the raw payload's, before oneLine() shrank it.
        if (payloadText) shownPayload = shorten(payload, m.xmlData.size(), payloadWidth);
        if (replyText) shownReply = shorten(reply, replySize, replyWidth);
    }
    std::string line = head + " payload: " + shownPayload + tail;
    if (replied) line += " reply: " + shownReply;
    return line;
}

std::string TracePrinter::replyShown(const TraceEntry& e, size_t width) const {
    if (!e.message.enableLog) return "(not logged)";
    const std::string text = replyText(e.reply);
    return full() ? text : shorten(text, e.reply ? e.reply->size() : 0, width);
}

std::string TracePrinter::warning(const TraceEntry& e) {
    if (e.direction != Direction::ToModule || !e.reply || *e.reply != kNotHandled) return "";
    return "the module does not handle \"" + e.message.message + "\" (" + kNotHandled + ")";
}

std::string TracePrinter::jsonText(const Json::Value& object) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, object);
}

std::string TracePrinter::jsonLine(const TraceEntry& e, uint64_t within) const {
    const HostMessage& m = e.message;
    // In JSON the cut applies to each value by kCutAt, with no limit for the line; full lifts it.
    const size_t limit = full() ? std::string::npos : kCutAt;
    Json::Value o(Json::objectValue);
    o["kind"] = "record";
    o["seq"] = Json::UInt64(e.sequence);
    if (within) o["within"] = Json::UInt64(within);
    o["direction"] = e.direction == Direction::ToModule ? "in" : "out";
    o["targetType"] = m.targetType;
    o["targetID"] = m.targetID;
    o["targetVersion"] = m.targetVersion;
    o["targetInstanceID"] = m.targetInstanceID;
    o["message"] = m.message;
    o["sourceID"] = m.sourceID;
    o["sourceVersion"] = m.sourceVersion;
    o["sourceInstanceID"] = m.sourceInstanceID;
    o["async"] = m.isAsync;
    o["mainThread"] = m.mainThread;
    o["receiver"] = e.receiver;
    o["queued"] = e.queued;
    o["logged"] = m.enableLog;
    if (m.enableLog) {
        o["payload"] = cut(m.xmlData, m.xmlData.size(), limit);
        // Queued and broadcast records have no reply yet: null, as a missing reply.
        o["reply"] = e.reply ? Json::Value(cut(*e.reply, e.reply->size(), limit)) : Json::Value(Json::nullValue);
    }
    if (const std::string w = warning(e); !w.empty()) o["warning"] = w;
    return jsonText(o);
}

bool TracePrinter::fold(const TraceEntry& e) {
    const HostMessage& m = e.message;
    // Records outside a delivery, asynchronous, unreceived or unlogged ones, and the full setting
    // take the ordinary line, where emit() prints the pending fold first.
    if (t_deliveries.empty() || e.direction != Direction::FromModule || m.message != kLookUp || !m.enableLog ||
        m.isAsync || e.receiver == "none" || full())
        return false;
    const std::string head = lineHead(e, false);
    if (t_fold && t_fold->head != head) flushFold();
    if (!t_fold) {
        t_fold.emplace();
        t_fold->head = head;
    }
    Fold& f = *t_fold;
    ++f.count;
    // An answer names its key and gives its text; an unanswered look-up shows its key alone.
    std::vector<std::string> pairs;
    if (e.reply) {
        for (const XmlElement& data : HostXml(*e.reply).all("data")) {
            const auto key = data.attributes.find("toLocalize");
            if (key != data.attributes.end()) pairs.push_back(key->second + " \"" + data.text + "\"");
        }
    }
    if (!pairs.empty()) ++f.answered;
    else
        for (const XmlElement& data : HostXml(m.xmlData).all("data")) pairs.push_back(data.text + " (no answer)");
    for (const std::string& pair : pairs) {
        // Checked before adding, so the text may run one pair past the limit; flushFold() clips
        // it. The counts go on regardless.
        if (f.keys.size() > kLineLimit) break;
        f.keys += (f.keys.empty() ? "" : ", ") + oneLine(pair);
    }
    return true;
}

void TracePrinter::flushFold() {
    if (!t_fold) return;
    // Taken out before writing, so the fold is empty whatever follows. write() is used because
    // emit() would call back here.
    const Fold f = std::move(*t_fold);
    t_fold.reset();
    const std::string answered = f.answered == f.count ? "all answered" : std::to_string(f.answered) + " answered";
    // Three look-ups with one unanswered read "3 look-ups, 2 answered".
    const std::string line = f.head + ": " + std::to_string(f.count) + (f.count == 1 ? " look-up, " : " look-ups, ") + answered +
                             " (--full shows each): " + f.keys;
    write(clip(line, kLineLimit));
}

void TracePrinter::deliveryBegins(const TraceEntry& entry) {
    if (!shown(entry)) return;
    // Text announces the message now; JSON waits for deliveryEnds(), whose object holds the reply
    // too. The push comes last, so the line itself is not indented under its own delivery.
    if (!json()) emit(textLine(entry, false));
    t_deliveries.push_back(entry.sequence);
}

void TracePrinter::deliveryEnds(const TraceEntry& entry) {
    // A message that was not shown was not pushed, and its end is ignored here. Deliveries on a
    // thread must end innermost first.
    if (t_deliveries.empty() || t_deliveries.back() != entry.sequence) return;
    flushFold();
    // Popped before the stream is checked, so stopping the trace in the middle of a delivery
    // leaves no stale indent.
    t_deliveries.pop_back();
    if (!m_stream.load()) return;
    if (json()) {
        emit(jsonLine(entry, t_deliveries.empty() ? 0 : t_deliveries.back()));
        return;
    }
    const std::string lead = indent() + "  reply to " + entry.message.message + ": ";
    emit(lead + replyShown(entry, kLineLimit > lead.size() ? kLineLimit - lead.size() : 0));
    if (const std::string w = warning(entry); !w.empty()) emit(indent() + "  warning: " + w);
}

void TracePrinter::recorded(const TraceEntry& entry) {
    if (!shown(entry)) return;
    if (json())
        emit(jsonLine(entry, t_deliveries.empty() ? 0 : t_deliveries.back()));
    else if (!fold(entry))
        emit(textLine(entry, true));
}

std::string TracePrinter::masked(const std::string& line) { return maskSecrets(line); }

void TracePrinter::emit(const std::string& line) {
    flushFold();
    write(line);
}

void TracePrinter::write(const std::string& line) {
    FILE* stream = m_stream.load();
    if (!stream || line.empty()) return;
    // Masked before the lock is taken; the lock keeps the lines of several threads whole. Callers
    // must not hold m_mutex, which is not recursive.
    const std::string out = masked(line);
    std::lock_guard lock(m_mutex);
    std::fprintf(stream, "%s\n", out.c_str());
    std::fflush(stream);
}

} // namespace k3host
