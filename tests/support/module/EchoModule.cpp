// A tiny module for testing the host stand-in on its own: the six exports and
// three globals of the real module, with a handful of messages.
//   "Echo"         answers its payload
//   "Send"         payload "type|id|version|instance|name|async|enableLog|payload":
//                  sends that record through the host, answers "sent:" + the reply
//                  (or "sent:(null)")
//   "Log"          logs the payload (level 30, category "Echo"), answers "logged"
//   "CommandLine"  answers the command line it was initialised with
//   anything else  "MethodNotFoundError"
#include "core/MessageStruct.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define K3_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
// Null until initialize copies the host's logger here, and null again after finalize, so each use
// tests it first.
__attribute__((visibility("default"))) LogMessageFn kLogMessageFnPtr = nullptr;
__attribute__((visibility("default"))) const char* kModuleName = "k3echo";
__attribute__((visibility("default"))) void* fontManager = nullptr;
}

namespace {
std::atomic<bool> g_initialized{false};
// A copy of the host's table, so send does not depend on the caller's structure after initialize
// returns.
InitializationStructure g_host{};
std::string g_commandLine;

// Handed out with each malloc'ed reply, so the block is freed by the same module that allocated
// it.
bool freeReply(const void* reply) {
    if (!reply) return false;
    std::free(const_cast<void*>(reply));
    return true;
}

// Gives at most the asked number of pieces, and the last one keeps any further separators: "a|b|c"
// in 2 parts is "a" and "b|c". Too few separators give fewer pieces, which send checks for.
std::vector<std::string> split(const std::string& text, char sep, size_t parts) {
    std::vector<std::string> out;
    size_t start = 0;
    while (out.size() + 1 < parts) {
        const size_t at = text.find(sep, start);
        if (at == std::string::npos) break;
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

std::string send(const std::string& fields) {
    // The payload is the eighth and last field, so it may itself contain "|".
    auto f = split(fields, '|', 8);
    if (f.size() < 8 || !g_host.sendMessage) return "sent:(no host)";
    MessageStruct m{};
    m.version = 2;
    // The record only borrows these strings: f has to stay alive and unchanged until sendMessage
    // has returned.
    m.targetType = f[0].c_str();
    m.targetID = f[1].c_str();
    m.targetVersion = f[2].c_str();
    m.targetInstanceID = f[3].c_str();
    m.sourceID = "K3Container_UINative";
    m.sourceVersion = "1.0";
    m.sourceInstanceID = "";
    m.message = f[4].c_str();
    m.xmlData = f[7].c_str();
    // The two flags default differently: only an exact "true" makes the record asynchronous, and
    // only an exact "false" turns logging off.
    m.isAsync = f[5] == "true";
    m.enableLog = f[6] != "false";
    m.requestID = "";
    FreeReplyFn release = nullptr;
    const char* reply = g_host.sendMessage(&m, &release);
    // The reply is copied before release gives its memory back to the host.
    std::string out = reply ? std::string("sent:") + reply : std::string("sent:(null)");
    if (reply && release) release(reply);
    return out;
}

std::string handle(const MessageStruct& m) {
    const std::string name = m.message;
    if (name == "Echo") return m.xmlData;
    if (name == "Send") return send(m.xmlData);
    if (name == "Log") {
        // The payload goes in as an argument of "%s", so percent signs in it are not read as
        // formats.
        if (kLogMessageFnPtr) kLogMessageFnPtr(30, kModuleName, "Echo", "", "", "%s", m.xmlData);
        return "logged";
    }
    if (name == "CommandLine") return g_commandLine;
    return "MethodNotFoundError";
}
} // namespace

K3_EXPORT int applyResourcesToProcess() { return 0; }
K3_EXPORT int removeResourcesFromProcess() { return 0; }
K3_EXPORT int processCommandLine(int, char**) { return 0; }

K3_EXPORT int initialize(const char* commandLineXml, InitializationStructure* callbacks) {
    // A null argument also returns 0 but leaves the module uninitialised, so processMessage goes
    // on answering "".
    if (!commandLineXml || !callbacks) return 0;
    g_host = *callbacks;
    kLogMessageFnPtr = callbacks->logMessage;
    g_commandLine = commandLineXml;
    g_initialized = true;
    if (kLogMessageFnPtr) kLogMessageFnPtr(10, kModuleName, "Echo", "", "", "initialized");
    return 0;
}

K3_EXPORT const char* processMessage(const MessageStruct* message, FreeReplyFn* release) {
    // Cleared first because the early answers are literals: without a release function the caller
    // knows there is nothing to free.
    if (release) *release = nullptr;
    if (!g_initialized) return "";
    if (!message || !message->targetType || !message->targetID || !message->targetVersion ||
        !message->targetInstanceID || !message->sourceID || !message->sourceVersion ||
        !message->sourceInstanceID || !message->message || !message->xmlData)
        return "InvalidArguments";
    std::string reply = handle(*message);
    // An empty result, such as Echo with an empty payload, is sent as this element, so "" is left
    // to mean not initialised.
    if (reply.empty()) reply = "<undefined/>";
    char* copy = static_cast<char*>(std::malloc(reply.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, reply.c_str(), reply.size() + 1);
    if (release) *release = &freeReply;
    return copy;
}

K3_EXPORT int finalize() {
    g_initialized = false;
    g_host = InitializationStructure{};
    kLogMessageFnPtr = nullptr;
    return 0;
}
