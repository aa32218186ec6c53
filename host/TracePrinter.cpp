#include "host/TracePrinter.h"

#if __has_include("host/SecretMask.h")
#include "host/SecretMask.h"
#define K3HOST_HAS_SECRET_MASK 1
#endif

#include "platform/Utf8.h"

#include <json/json.h>

#include <vector>

namespace k3host {
namespace {
constexpr const char* kNotHandled = "MethodNotFoundError";

// The shown deliveries running on this thread, innermost last: what a record
// sent on this thread is nested in.
thread_local std::vector<uint64_t> t_deliveries;

std::string indent() { return std::string(4 * t_deliveries.size(), ' '); }
} // namespace

void TracePrinter::setOptions(TraceOptions options) {
    std::lock_guard lock(m_mutex);
    m_options = std::move(options);
}

std::string TracePrinter::oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool lastSpace = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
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
    if (text.size() <= limit) return text;
    // The last whole character that fits: no character is split.
    size_t end = 0;
    for (size_t next; (next = end + k3platform::utf8CharacterLength(text, end)) <= limit;) end = next;
    return text.substr(0, end) + "… (" + std::to_string(fullSize) + " bytes)";
}

size_t TracePrinter::shortenLimit() const {
    std::lock_guard lock(m_mutex);
    return m_options.full ? std::string::npos : kCutAt;
}

bool TracePrinter::json() const {
    std::lock_guard lock(m_mutex);
    return m_options.format == TraceOptions::Format::Json;
}

bool TracePrinter::shown(const TraceEntry& entry) const {
    if (!m_stream.load()) return false;
    std::lock_guard lock(m_mutex);
    return !m_options.hidden.count(entry.message.message);
}

std::string TracePrinter::textLine(const TraceEntry& e, bool withReply) const {
    const HostMessage& m = e.message;
    std::string line = e.direction == Direction::ToModule ? "in  " : "out ";
    line += m.targetText() + " " + m.message;
    if (!m.sourceID.empty()) line += " from " + m.sourceText();
    if (m.isAsync) line += " [async]";
    if (m.mainThread) line += " [main]";
    // Records that carry a credential are sent with logging off: nothing of them is shown.
    if (!m.enableLog) line += " payload: (not logged)";
    else if (m.xmlData.empty()) line += " payload: (none)";
    else line += " payload: " + cut(oneLine(m.xmlData), m.xmlData.size(), shortenLimit());
    if (e.queued) line += " -> queued";
    else if (e.receiver == "none") line += " -> no receiver";
    else if (!withReply) return line;
    else if (m.isAsync) line += " -> taken at once";
    else line += " reply: " + replyShown(e);
    return line;
}

std::string TracePrinter::replyShown(const TraceEntry& e) const {
    if (!e.message.enableLog) return "(not logged)";
    return cut(replyText(e.reply), e.reply ? e.reply->size() : 0, shortenLimit());
}

std::string TracePrinter::warning(const TraceEntry& e) {
    if (e.direction != Direction::ToModule || !e.reply || *e.reply != kNotHandled) return "";
    return "the module does not handle \"" + e.message.message + "\" (" + kNotHandled + ")";
}

std::string TracePrinter::jsonLine(const TraceEntry& e, uint64_t within) const {
    const HostMessage& m = e.message;
    const size_t limit = shortenLimit();
    Json::Value o(Json::objectValue);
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
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, o);
}

void TracePrinter::deliveryBegins(const TraceEntry& entry) {
    if (!shown(entry)) return;
    if (!json()) emit(indent() + textLine(entry, false));
    t_deliveries.push_back(entry.sequence);
}

void TracePrinter::deliveryEnds(const TraceEntry& entry) {
    if (t_deliveries.empty() || t_deliveries.back() != entry.sequence) return;
    t_deliveries.pop_back();
    if (!m_stream.load()) return;
    if (json()) {
        emit(jsonLine(entry, t_deliveries.empty() ? 0 : t_deliveries.back()));
        return;
    }
    emit(indent() + "  reply to " + entry.message.message + ": " + replyShown(entry));
    if (const std::string w = warning(entry); !w.empty()) emit(indent() + "  warning: " + w);
}

void TracePrinter::recorded(const TraceEntry& entry) {
    if (!shown(entry)) return;
    if (json())
        emit(jsonLine(entry, t_deliveries.empty() ? 0 : t_deliveries.back()));
    else
        emit(indent() + textLine(entry, true));
}

std::string TracePrinter::masked(const std::string& line) {
#ifdef K3HOST_HAS_SECRET_MASK
    return maskSecrets(line);
#else
    // The one call site of the host's masking of secrets (host/SecretMask.h), once it exists.
    return line;
#endif
}

void TracePrinter::emit(const std::string& line) {
    FILE* stream = m_stream.load();
    if (!stream || line.empty()) return;
    const std::string out = masked(line);
    std::lock_guard lock(m_mutex);
    std::fprintf(stream, "%s\n", out.c_str());
    std::fflush(stream);
}

} // namespace k3host
