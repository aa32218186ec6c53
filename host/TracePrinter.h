// Prints the message trace as it happens, one line per event:
//     in  Applet K3Container_UINative/1.0#ID Quit from K3Container_BL/1.0 payload: <data/>
//         out Core ShuttingDown payload: (none) reply: ""
//       reply to Quit: true
// An inbound message is printed when it is delivered; the records it causes on
// the delivering thread follow it, indented, and its reply comes after them.
// Payloads and replies longer than kCutAt characters are cut ("… (N bytes)")
// unless the options say full. In the JSON format each record is one object,
// printed once it is complete (an inbound message after its reply), with
// "within" naming the delivery it happened in.
// Records sent with logging off show neither payload nor reply, in either format.
// A message the module does not handle gets a warning (a line of its own, or a
// "warning" member of its JSON object).
#pragma once

#include "host/TraceEntry.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace k3host {

struct TraceOptions {
    enum class Format { Text, Json };
    Format format = Format::Text;
    bool full = false;              // payloads and replies uncut
    std::set<std::string> hidden;   // message names left out
};

class TracePrinter {
public:
    static constexpr size_t kCutAt = 300;

    // Null stops printing.
    void setStream(FILE* stream) { m_stream.store(stream); }
    void setOptions(TraceOptions options);

    // An inbound message whose delivery begins now, and the same once it has its reply.
    void deliveryBegins(const TraceEntry& entry);
    void deliveryEnds(const TraceEntry& entry);
    // A record that is complete as it is recorded: what the module sent, or an
    // inbound message that reached nobody.
    void recorded(const TraceEntry& entry);

    // A reply as the trace shows it: "(null)", "\"\"" for the empty text, else
    // the text on one line (line breaks and tabs as one blank).
    static std::string replyText(const Reply& reply);
    static std::string oneLine(const std::string& text);
    // The text cut after `limit` bytes (never inside a character) with "… (N bytes)".
    static std::string cut(const std::string& text, size_t fullSize, size_t limit);
    // Every line k3host prints about the traffic passes here (the trace, a
    // script's error lines): the host's masking of secrets is applied.
    static std::string masked(const std::string& line);

private:
    bool shown(const TraceEntry& entry) const;
    std::string textLine(const TraceEntry& entry, bool withReply) const;
    std::string jsonLine(const TraceEntry& entry, uint64_t within) const;
    std::string replyShown(const TraceEntry& entry) const;  // cut, or "(not logged)"
    static std::string warning(const TraceEntry& entry);    // empty, or why the reply is suspect
    size_t shortenLimit() const;  // npos when full
    bool json() const;
    // Every line of the trace goes out here.
    void emit(const std::string& line);

    std::atomic<FILE*> m_stream{nullptr};
    mutable std::mutex m_mutex;
    TraceOptions m_options;
};

} // namespace k3host
