// Prints the message trace as it happens, one line per event:
//     in  Applet K3Container_UINative/1.0#54B5EBE1 Quit from K3Container_BL/1.0 payload: <data/>
//         out Core ShuttingDown payload: (none) reply: ""
//       reply to Quit: true
// An inbound message is printed when it is delivered; the records it causes on
// the delivering thread follow it, indented, and its reply comes after them.
// Unless the options say full, a line stays within kLineLimit characters:
// instance GUIDs show their first 8 characters, payloads and replies are cut
// ("… (N bytes)", after kCutAt characters at the most), and a run of
// localisation look-ups within one delivery is folded into one line. In the
// JSON format each record is one object of kind "record", printed once it is
// complete (an inbound message after its reply), with "within" naming the
// delivery it happened in; nothing is cut or folded there.
// Records sent with logging off show neither payload nor reply, in either format.
// A message the module does not handle gets a warning (a line of its own, or a
// "warning" member of its JSON object).
#pragma once

#include "host/TraceEntry.h"

#include <json/value.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace k3host {

struct TraceOptions {
    enum class Format { Text, Json };
    Format format = Format::Text;
    bool full = false;              // payloads and replies uncut, GUIDs whole, look-ups one a line
    std::set<std::string> hidden;   // message names left out
};

class TracePrinter {
public:
    static constexpr size_t kCutAt = 300;
    static constexpr size_t kLineLimit = 400;
    // The look-ups that are folded.
    static constexpr const char* kLookUp = "LocalizeData";

    // Null stops printing.
    void setStream(FILE* stream) { m_stream.store(stream); }
    void setOptions(TraceOptions options);
    TraceOptions options() const;

    // An inbound message whose delivery begins now, and the same once it has its reply.
    void deliveryBegins(const TraceEntry& entry);
    void deliveryEnds(const TraceEntry& entry);
    // A record that is complete as it is recorded: what the module sent, or an
    // inbound message that reached nobody.
    void recorded(const TraceEntry& entry);
    // Prints what this thread holds back (its fold), before a line of the host's own.
    void flush() { flushFold(); }

    // A reply as the trace shows it: "(null)", "\"\"" for the empty text, else
    // the text on one line (line breaks and tabs as one blank).
    static std::string replyText(const Reply& reply);
    static std::string oneLine(const std::string& text);
    // The text cut after `limit` bytes (never inside a character) with "… (N bytes)".
    static std::string cut(const std::string& text, size_t fullSize, size_t limit);
    // Every line k3host prints about the traffic passes here (the trace, a
    // script's error lines): the host's masking of secrets is applied.
    static std::string masked(const std::string& line);
    // An object as one line of JSON text (UTF-8, no indentation).
    static std::string jsonText(const Json::Value& object);

private:
    bool shown(const TraceEntry& entry) const;
    std::string textLine(const TraceEntry& entry, bool withReply) const;
    std::string jsonLine(const TraceEntry& entry, uint64_t within) const;
    std::string replyShown(const TraceEntry& entry, size_t width) const;  // cut, or "(not logged)"
    static std::string warning(const TraceEntry& entry);    // empty, or why the reply is suspect
    bool full() const;
    bool json() const;
    // Adds a look-up to this thread's fold; false when the entry is not one to fold.
    bool fold(const TraceEntry& entry);
    // Prints this thread's fold, if any.
    void flushFold();
    // Every line of the trace goes out here (after the thread's fold).
    void emit(const std::string& line);
    void write(const std::string& line);

    std::atomic<FILE*> m_stream{nullptr};
    mutable std::mutex m_mutex;
    TraceOptions m_options;
};

} // namespace k3host
