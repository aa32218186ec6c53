// Records through the C boundary, in process: a name from the dispatcher's
// table (or raw bytes as the name), random flags and a random payload; with
// both top bits of the flags set, the payload is repeated until it is just
// over the gateway's 16 MiB limit (seeds stay small, the size check is still
// reached). The
// host's side is a callback table that records nothing and answers nothing;
// the main loop is this thread, served after every record. scripts/fuzz.sh
// points the platform's folders at a temporary root.
#include "core/HostBoundary.h"
#include "core/MessageHandler.h"
#include "platform/RunLoop.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* sendToHost(const MessageStruct*, FreeReplyFn* release) {
    if (release) *release = nullptr;
    return nullptr;
}

void logToHost(int, const char*, const char*, const char*, const char*, const char*, ...) {}

const std::vector<std::string>& names() {
    static const std::vector<std::string> all = MessageHandler().names();
    return all;
}

void start() {
    static bool started = false;
    if (started) return;
    started = true;
    k3platform::RunLoop::main().bindToCurrentThread();
    static InitializationStructure table{nullptr, &sendToHost, &logToHost, nullptr, nullptr};
    static const char* commandLine =
        "<CommandLineArguments><appletID>K3Container_UINative</appletID>"
        "<appletVersion>1.0</appletVersion><appletInstanceID>fuzz</appletInstanceID>"
        "<isHighDPI>true</isHighDPI></CommandLineArguments>";
    if (HostBoundary::initialize(commandLine, &table) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start();
    if (size < 2) return 0;
    const auto& table = names();
    std::string payload(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string name;
    if (data[0] < table.size()) {
        name = table[data[0]];
    } else {
        // Raw name: up to the first NUL of the payload.
        const size_t end = payload.find('\0');
        name = payload.substr(0, end);
        payload = end == std::string::npos ? std::string() : payload.substr(end + 1);
    }
    if ((data[1] & 0xc0) == 0xc0 && !payload.empty()) {
        constexpr size_t kOverLimit = 16u * 1024 * 1024 + 1;
        std::string repeated;
        repeated.reserve(kOverLimit + payload.size());
        while (repeated.size() < kOverLimit) repeated += payload;
        payload = std::move(repeated);
    }
    MessageStruct raw{};
    raw.version = (data[1] & 1) ? 2 : 1;
    raw.targetType = "Applet";
    raw.targetID = "K3Container_UINative";
    raw.targetVersion = "1.0";
    raw.targetInstanceID = "";
    raw.sourceID = (data[1] & 2) ? "K3Container_BL" : "WebUI";
    raw.sourceVersion = "1.0";
    raw.sourceInstanceID = "";
    raw.message = name.c_str();
    raw.xmlData = payload.c_str();
    raw.isAsync = (data[1] >> 2) & 1;
    raw.mainThread = (data[1] >> 3) & 1;
    raw.requestID = (data[1] & 16) ? "req-1" : nullptr;
    raw.isMsgExternal = (data[1] >> 5) & 1;
    FreeReplyFn release = nullptr;
    const char* reply = HostBoundary::processMessage(&raw, &release);
    if (release) release(reply);
    k3platform::RunLoop::main().runPending();
    return 0;
}
