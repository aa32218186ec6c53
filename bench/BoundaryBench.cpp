// The message road through the C boundary and one supervision ping cycle, each
// beside the plain calls it rests on. The module's code runs in this process
// with a host side that answers nothing. Run by hand:
//   build/k3bench --benchmark_filter='Boundary|Ping'
#include "core/ApplicationContext.h"
#include "core/CmdCntrClient.h"
#include "core/ExternalGateway.h"
#include "core/HostBoundary.h"
#include "core/MessageHandler.h"
#include "platform/RunLoop.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

const char* sendToHost(const MessageStruct* message, FreeReplyFn* release) {
    if (release) *release = nullptr;
    benchmark::DoNotOptimize(message->message);
    return nullptr;
}

void logToHost(int, const char*, const char*, const char*, const char*, const char*, ...) {}

InitializationStructure table{nullptr, &sendToHost, &logToHost, nullptr, nullptr};

void ensureModule() {
    static const bool started = [] {
        k3platform::RunLoop::main().bindToCurrentThread();
        const char* commandLine =
            "<CommandLineArguments><appletID>K3Container_UINative</appletID>"
            "<appletVersion>1.0</appletVersion><appletInstanceID>bench</appletInstanceID>"
            "</CommandLineArguments>";
        return HostBoundary::initialize(commandLine, &table) == 0;
    }();
    if (!started) std::abort();
}

MessageStruct pingResponse() {
    MessageStruct raw{};
    raw.version = 2;
    raw.targetType = "Applet";
    raw.targetID = "K3Container_UINative";
    raw.targetVersion = "1.0";
    raw.targetInstanceID = "";
    raw.sourceID = "ODCS";
    raw.sourceVersion = "1.0";
    raw.sourceInstanceID = "";
    raw.message = "tsui.app.PingResponse";
    raw.xmlData = "";
    raw.isAsync = 1;
    raw.requestID = "";
    return raw;
}

// A record in, its handler, the reply out and released.
void BoundaryRoundTrip(benchmark::State& state) {
    ensureModule();
    const MessageStruct raw = pingResponse();
    for (auto _ : state) {
        FreeReplyFn release = nullptr;
        const char* reply = HostBoundary::processMessage(&raw, &release);
        benchmark::DoNotOptimize(reply);
        if (release) release(reply);
    }
}
BENCHMARK(BoundaryRoundTrip);

// What the round trip cannot do without: the record's texts copied, the name
// looked up among the handlers', the reply copied to the heap and freed.
void BoundaryRoundTripPlainCalls(benchmark::State& state) {
    std::map<std::string, int> names;
    int i = 0;
    for (const std::string& name : MessageHandler().names()) names[name] = i++;
    const MessageStruct raw = pingResponse();
    for (auto _ : state) {
        const std::string fields[] = {raw.targetType, raw.targetID, raw.targetVersion, raw.targetInstanceID,
                                      raw.sourceID, raw.sourceVersion, raw.sourceInstanceID, raw.message,
                                      raw.xmlData, raw.requestID};
        benchmark::DoNotOptimize(names.find(fields[7]));
        char* reply = strdup("Success");
        benchmark::DoNotOptimize(reply);
        std::free(reply);
    }
}
BENCHMARK(BoundaryRoundTripPlainCalls);

// A record with a small XML payload that its handler parses ("GetPropertyValue"),
// in through processMessage, its reply out and released.
const char kPropertyQuery[] = "<property><name>isQuitEnabled</name></property>";

void BoundaryPayloadRoundTrip(benchmark::State& state) {
    ensureModule();
    MessageStruct raw = pingResponse();
    raw.sourceID = "K3Container_BL";
    raw.message = "GetPropertyValue";
    raw.xmlData = kPropertyQuery;
    for (auto _ : state) {
        FreeReplyFn release = nullptr;
        const char* reply = HostBoundary::processMessage(&raw, &release);
        benchmark::DoNotOptimize(reply);
        if (release) release(reply);
    }
}
BENCHMARK(BoundaryPayloadRoundTrip);

// The same payload parsed alone with libxml2 and freed.
void BoundaryPayloadParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(kPropertyQuery, static_cast<int>(std::strlen(kPropertyQuery)), nullptr,
                                      nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
}
BENCHMARK(BoundaryPayloadParseOnly);

// One cycle of the service monitor that pings: the count, the log line, the
// ping record to the host.
void PingCycle(benchmark::State& state) {
    ensureModule();
    ApplicationContext* context = ApplicationContext::GetInstance();
    // The command-centre client the start-up workflow would have made.
    if (!context->cmdCntrClient) {
        ExternalGateway* gateway = context->getExternalGateway();
        context->cmdCntrClient = std::make_unique<CmdCntrClient>(
            gateway, CmdCntrClientInfo{gateway->getAppletID(), gateway->getAppletVersion(),
                                       gateway->getAppletInstanceID()});
    }
    context->pingEnabled = true;
    for (auto _ : state) {
        context->pingMissCount = 0;
        benchmark::DoNotOptimize(context->sendPeriodicPingMessageToService());
    }
    context->pingEnabled = false;
}
BENCHMARK(PingCycle);

// The plain calls a ping rests on: its log line formatted, and one record
// through the host's send function.
void PingCyclePlainCalls(benchmark::State& state) {
    MessageStruct raw = pingResponse();
    raw.message = "tsrc.app.PingRequest";
    char line[256];
    int count = 0;
    for (auto _ : state) {
        std::snprintf(line, sizeof line, "periodic Orbel Desktop Service Ping >> pingMissCount => %d", count++ & 3);
        benchmark::DoNotOptimize(line);
        FreeReplyFn release = nullptr;
        benchmark::DoNotOptimize(table.sendMessage(&raw, &release));
    }
}
BENCHMARK(PingCyclePlainCalls);

} // namespace
