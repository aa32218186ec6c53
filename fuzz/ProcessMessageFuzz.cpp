// Records through the C boundary, in process: the module's own code behind the
// host stand-in (its applets answer what the module sends). Each input
// (fuzz/FuzzRecord.h) is a short scenario: in a fresh life (a new host with
// the input's command line, the module initialised and sent nothing yet) or in
// the module as the inputs before left it, the stand-ins' fixed answers and
// records (any handled name or raw bytes as the name, flags, payload,
// oversized on request, and the replies the host gives to the module's sends
// while it is handled). The main loop is this thread, served after every
// record. A module that asks to terminate is finalised; the next input that is
// no fresh life meets one started anew and sent "PreTSRCStartedUp".
//
// Time is virtual and runs fast only while a record is handled, so bounded
// waits end at once and no input depends on the machine's speed; the machine's
// processes are none of the module's.
//
// Mutations: libFuzzer's own (with the dictionary, fuzz/ProcessMessageFuzz.dict)
// half of the time; otherwise structure-aware ones that parse a record's
// payload or reply as XML and rename, add, copy, drop or refill elements with
// the dictionary's names and texts, or write a fresh document from them; give
// a record another name and flags; copy or drop a step; or switch the fresh
// life (K3_FUZZ_XML=0: libFuzzer's own only). With K3_FUZZ_FAULTS=1 they also
// make one allocation of the last record fail (see below).
// scripts/fuzz.sh points the platform's folders at a scratch root.
#include "core/HostBoundary.h"
#include "core/MessageHandler.h"
#include "fuzz/FuzzRecord.h"
#include "fuzz/ReplacedNew.h"
#include "host/Host.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/RunLoop.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

const std::vector<std::string>& names() {
    static const std::vector<std::string> all = MessageHandler().names();
    return all;
}

// --- a failing allocation -----------------------------------------------------
// With K3_FUZZ_FAULTS=1, while the last record of an input is handled, the
// module's allocations on the delivering thread are counted and the N-th one
// (the input's) throws std::bad_alloc: the handler's clean-up paths run, and
// the boundary must answer, leak nothing and leave the module usable. The
// host's own code (a stand-in answering a send) does not count. Off in CI:
// it still finds clean-up paths that leak (see the README).

thread_local bool t_armed = false;     // a fuzzed record is under way and nothing failed yet
thread_local bool t_moduleCode = false; // in processMessage, not in the host's answer to a send
thread_local unsigned t_allocations = 0;
thread_local unsigned t_failAt = 0;     // 0: none fails


class CodeOf {  // whose code runs on this thread for a while
public:
    explicit CodeOf(bool module) : m_was(t_moduleCode) { t_moduleCode = module; }
    ~CodeOf() { t_moduleCode = m_was; }
    CodeOf(const CodeOf&) = delete;
    CodeOf& operator=(const CodeOf&) = delete;

private:
    bool m_was;
};

const char* moduleProcessMessage(const MessageStruct* message, FreeReplyFn* release) {
    CodeOf module(true);
    return HostBoundary::processMessage(message, release);
}

// Allocations the module makes while a record is handled, per message name:
// where the mutator picks a failing one.
std::map<std::string, unsigned> g_allocationsSeen;
bool g_faults = false;             // K3_FUZZ_FAULTS=1: inputs may make an allocation fail
bool g_reportAllocations = false;  // K3_FUZZ_ALLOCATIONS=1: each record's count on stderr, for a sweep by hand

// --- the host side: fuzzed replies first, then the stand-ins -----------------

std::mutex g_repliesMutex;
std::deque<std::string> g_replies;
SendMessageFn g_standInSend = nullptr;

bool releaseReply(const void* reply) {
    std::free(const_cast<void*>(reply));
    return true;
}

const char* sendToHost(const MessageStruct* message, FreeReplyFn* release) {
    CodeOf host(false);
    std::string reply;
    bool fuzzed = false;
    {
        std::lock_guard<std::mutex> lock(g_repliesMutex);
        if (!g_replies.empty()) {
            reply = std::move(g_replies.front());
            g_replies.pop_front();
            fuzzed = true;
        }
    }
    // Not under the lock: a stand-in's answer can bring the module back here.
    if (!fuzzed) return g_standInSend(message, release);
    if (release) *release = nullptr;
    if (reply.empty()) return nullptr;
    char* copy = static_cast<char*>(std::malloc(reply.size() + 1));
    std::memcpy(copy, reply.c_str(), reply.size() + 1);
    if (release) *release = &releaseReply;
    return copy;
}

void setReplies(std::vector<std::string> replies) {
    std::lock_guard<std::mutex> lock(g_repliesMutex);
    g_replies.assign(replies.begin(), replies.end());
}

// Virtual time that runs only while a record is handled, a second for each
// millisecond: a handler's bounded waits (a hidden start polls for ten
// seconds) end in milliseconds, and the module's threads stay still between
// records. After each record the clock moves on a second so that the main
// loop's timers come due.
std::atomic<bool> g_handling{false};
constexpr auto kVirtualStep = std::chrono::seconds(1);

void runClock() {
    for (;;) {
        if (g_handling.load()) k3platform::Clock::advance(kVirtualStep);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

k3host::Host* g_host = nullptr;  // the life under way; replaced by a fresh one on request
bool g_moduleDown = false;        // the module asked to terminate and was finalised

void settle() {
    k3platform::Clock::advance(kVirtualStep);
    for (int i = 0; i < 8 && g_host->pump() > 0; ++i) {
    }
    g_host->clearTrace();
    g_host->log().clear();
}

// A new host with the module's code linked in, started (initialize) but sent
// nothing yet: the previous life is finalised and its host removed.
void newLife(const std::vector<std::pair<std::string, std::string>>& commandLine) {
    if (g_host) {
        g_host->stop();
        delete g_host;
    }
    k3platform::RunLoop::main().clear();
    k3host::HostOptions options;
    options.serviceHub = false;
    options.commandLine = commandLine;
    g_host = new k3host::Host(options);
    g_host->log().setLevel(1000);  // keeps the output to libFuzzer's own
    g_host->module().useLinkedModule(HostBoundary::initialize, moduleProcessMessage, HostBoundary::finalize,
                                     HostBoundary::applyResourcesToProcess, HostBoundary::removeResourcesFromProcess,
                                     HostBoundary::processCommandLine, "the fuzz target's module code");
    g_standInSend = g_host->callbacks()->sendMessage;
    g_host->callbacks()->sendMessage = &sendToHost;
    g_host->start();
    g_moduleDown = false;
}

// A new life through start-up: what inputs that are no fresh life meet.
void startedLife() {
    newLife({});
    g_handling = true;
    g_host->sendToModule("PreTSRCStartedUp", g_host->commandLineXml(), "Core");
    g_handling = false;
    settle();
}

void deliver(const k3fuzz::FuzzRecord& input, unsigned failAt) {
    k3host::HostMessage m;
    m.targetID = k3host::Host::kModuleID;
    m.targetVersion = k3host::Host::kModuleVersion;
    m.targetInstanceID = g_host->instanceID();
    m.sourceID = k3fuzz::sourceIDs()[input.source];
    m.sourceVersion = "1.0";
    m.message = input.name;
    m.xmlData = input.payload;
    m.version = input.version;
    m.isAsync = input.isAsync;
    m.mainThread = input.mainThread;
    m.isMsgExternal = input.isMsgExternal;
    if (input.hasRequestID) m.requestID = "req-1";
    if (input.oversized() && !m.xmlData.empty()) {
        // Repeated until just over the gateway's 16 MiB limit: seeds stay
        // small and the size check is still reached.
        constexpr size_t kOverLimit = 16u * 1024 * 1024 + 1;
        std::string repeated;
        repeated.reserve(kOverLimit + m.xmlData.size());
        while (repeated.size() < kOverLimit) repeated += m.xmlData;
        m.xmlData = std::move(repeated);
    }
    setReplies(input.replies);
    g_handling = true;
    t_allocations = 0;
    t_failAt = failAt;
    t_armed = true;
    g_host->deliver(m);
    t_armed = false;
    if (g_faults) {
        unsigned& seen = g_allocationsSeen[input.name];
        seen = std::max(seen, t_allocations);
    }
    if (g_reportAllocations) std::fprintf(stderr, "allocations: %u\n", t_allocations);
    g_handling = false;
    setReplies({});
    settle();
}

// --- structure-aware mutations ------------------------------------------------

constexpr size_t kMaxRecords = 64;  // per input: the tests' longest scenarios stay whole

std::vector<std::string> g_elementNames;  // from the dictionary's "<name>" entries
std::vector<std::string> g_texts;         // and its plain ones
bool g_xmlMutations = true;

const char* const kValues[] = {"true", "false", "TRUE", "0", "1", "-1", "2147483648", "99999999999999999999",
                               "", " ", "0x0", "0x7fff0000", "yes", "en_US", "https://example.org/a?b=c",
                               "file:///tmp/x", "-n", "../../etc", "&amp;", "%s%n", "1.0", "NaN",
                               "00000000-0000-0000-0000-000000000000", "<undefined/>"};

const std::string& pickName(std::mt19937& rng) {
    static const std::string fallback = "data";
    if (g_elementNames.empty()) return fallback;
    return g_elementNames[rng() % g_elementNames.size()];
}

std::string pickValue(std::mt19937& rng) {
    if (rng() % 8 == 0) return std::string(1 + rng() % 2000, 'A');
    if (!g_texts.empty() && rng() % 2 == 0) return g_texts[rng() % g_texts.size()];
    return kValues[rng() % (sizeof(kValues) / sizeof(kValues[0]))];
}

void fillRandom(xmlNodePtr node, int depth, std::mt19937& rng) {
    const unsigned children = depth > 0 ? rng() % 4 : 0;
    if (children == 0) {
        xmlNodeAddContent(node, reinterpret_cast<const xmlChar*>(pickValue(rng).c_str()));
        return;
    }
    for (unsigned i = 0; i < children; ++i) {
        xmlNodePtr child = xmlNewChild(node, nullptr, reinterpret_cast<const xmlChar*>(pickName(rng).c_str()), nullptr);
        fillRandom(child, depth - 1, rng);
    }
}

void collect(xmlNodePtr node, std::vector<xmlNodePtr>& out) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        out.push_back(node);
        collect(node->children, out);
    }
}

std::string mutateXml(const std::string& text, std::mt19937& rng) {
    xmlDocPtr doc = text.empty() ? nullptr
                                 : xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root || rng() % 10 == 0) {
        if (doc) xmlFreeDoc(doc);
        doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(pickName(rng).c_str()));
        xmlDocSetRootElement(doc, root);
        fillRandom(root, 1 + static_cast<int>(rng() % 3), rng);
    } else {
        std::vector<xmlNodePtr> elements;
        collect(root, elements);
        xmlNodePtr node = elements[rng() % elements.size()];
        const auto name = reinterpret_cast<const xmlChar*>(pickName(rng).c_str());
        switch (rng() % 6) {
        case 0: xmlNodeSetName(node, name); break;
        case 1: fillRandom(xmlNewChild(node, nullptr, name, nullptr), static_cast<int>(rng() % 2), rng); break;
        case 2:
            xmlNodeSetContent(node, nullptr);
            xmlNodeAddContent(node, reinterpret_cast<const xmlChar*>(pickValue(rng).c_str()));
            break;
        case 3:
            if (node != root) xmlAddNextSibling(node, xmlCopyNode(node, 1));
            break;
        case 4:
            if (node != root) {
                xmlUnlinkNode(node);
                xmlFreeNode(node);
            }
            break;
        default: xmlSetProp(node, name, reinterpret_cast<const xmlChar*>(pickValue(rng).c_str())); break;
        }
    }
    std::string out;
    if (xmlBufferPtr buffer = xmlBufferCreate()) {
        if (xmlNodeDump(buffer, doc, xmlDocGetRootElement(doc), 0, 0) >= 0)
            out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
        xmlBufferFree(buffer);
    }
    xmlFreeDoc(doc);
    return out;
}

void loadElementNames(const std::string& dictionary) {
    std::ifstream in(dictionary);
    const std::regex element(R"re(^"<([A-Za-z_][A-Za-z0-9_.:-]*)>"\s*$)re");
    const std::regex text(R"re(^"([^"<>\\]*)"\s*$)re");
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, element)) g_elementNames.push_back(m[1]);
        else if (std::regex_match(line, m, text)) g_texts.push_back(m[1]);
    }
}

} // namespace

void beforeAllocation() {
    if (t_armed && t_moduleCode && ++t_allocations == t_failAt) {
        t_armed = false;  // one failure per record; clean-up may allocate again
        throw std::bad_alloc();
    }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-dict=", 6) == 0) loadElementNames((*argv)[i] + 6);
    if (const char* v = std::getenv("K3_FUZZ_XML")) g_xmlMutations = std::string(v) != "0";
    if (const char* v = std::getenv("K3_FUZZ_ALLOCATIONS")) g_reportAllocations = std::string(v) == "1";
    if (const char* v = std::getenv("K3_FUZZ_FAULTS")) g_faults = std::string(v) == "1";

    k3platform::RunLoop::main().bindToCurrentThread();
    // No process of the machine is the module's: a service of another run
    // must not change what an input does.
    k3platform::setProcessTableFilter([](pid_t) { return false; });
    k3platform::Clock::useVirtualTime(true);
    std::thread(runClock).detach();
    startedLife();
    // libFuzzer ends with exit(): the module's threads are stopped first.
    std::atexit([] {
        if (g_host) g_host->stop();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const k3fuzz::FuzzInput input = k3fuzz::decode(data, size, names());
    if (input.fresh) {
        std::vector<std::pair<std::string, std::string>> commandLine;
        for (const k3fuzz::FuzzStep& step : input.steps)
            if (step.kind == k3fuzz::FuzzStep::Kind::CommandLine && !step.message.empty())
                commandLine.emplace_back(step.message, step.text);
        newLife(commandLine);
    } else if (g_moduleDown) {
        startedLife();
    }
    size_t records = 0, last = 0;  // the last record delivered: within kMaxRecords
    for (const k3fuzz::FuzzStep& step : input.steps)
        if (step.kind == k3fuzz::FuzzStep::Kind::Record && last < kMaxRecords) ++last;
    for (const k3fuzz::FuzzStep& step : input.steps) {
        if (step.kind == k3fuzz::FuzzStep::Kind::Answer) {
            if (!step.receiver.empty()) g_host->standIn(step.receiver).on(step.message, step.text);
            continue;
        }
        if (step.kind != k3fuzz::FuzzStep::Kind::Record) continue;
        if (++records > kMaxRecords) break;
        deliver(step.record, g_faults && records == last ? input.failingAllocation : 0);
        if (g_host->terminateRequested()) {
            // A host finalises a module that asked to end; the next input
            // that is no fresh life gets a started one.
            g_host->stop();
            g_moduleDown = true;
            break;
        }
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::mt19937 rng(seed);
    const unsigned choice = rng() % (g_faults ? 12 : 10);
    if (!g_xmlMutations || choice < 5) return LLVMFuzzerMutate(data, size, maxSize);
    k3fuzz::FuzzInput input = k3fuzz::decode(data, size, names());
    std::vector<k3fuzz::FuzzRecord*> records;
    for (k3fuzz::FuzzStep& step : input.steps)
        if (step.kind == k3fuzz::FuzzStep::Kind::Record) records.push_back(&step.record);
    if (records.empty()) {
        input.steps.emplace_back();
        input.steps.back().record.name = names()[rng() % names().size()];
        records.push_back(&input.steps.back().record);
    }
    k3fuzz::FuzzRecord& r = *records[rng() % records.size()];
    switch (choice) {
    case 10:
    case 11: {
        // One of the allocations the last record was seen to make fails, or none.
        const auto seen = g_allocationsSeen.find(records.back()->name);
        const unsigned count = seen == g_allocationsSeen.end() ? 0 : seen->second;
        input.failingAllocation = count == 0 || rng() % 8 == 0 ? 0 : 1 + rng() % std::min(count, 0xFFFFu);
        break;
    }
    case 5:
    case 6: r.payload = mutateXml(r.payload, rng); break;
    case 7: {
        if (r.replies.empty() || rng() % 4 == 0) r.replies.emplace_back();
        std::string& reply = r.replies[rng() % r.replies.size()];
        reply = mutateXml(reply, rng);
        break;
    }
    case 8: {
        // Another handler or sender for the record; the flag byte as libFuzzer's
        // own mutations would set it, so that oversized stays one in 256.
        r.name = names()[rng() % names().size()];
        k3fuzz::setFlags(r, static_cast<uint8_t>(rng()));
        r.payload = mutateXml(r.payload, rng);
        break;
    }
    default: {
        // The scenario itself: a record copied next to another, one dropped,
        // or the life it runs in.
        const size_t at = rng() % input.steps.size();
        switch (rng() % 3) {
        case 0: input.steps.insert(input.steps.begin() + static_cast<std::ptrdiff_t>(at), input.steps[rng() % input.steps.size()]); break;
        case 1:
            if (input.steps.size() > 1) input.steps.erase(input.steps.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        default: input.fresh = !input.fresh; break;
        }
    }
    }
    const std::string out = k3fuzz::encode(input, names());
    if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}
