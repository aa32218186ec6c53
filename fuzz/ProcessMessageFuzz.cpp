// Records through the C boundary, in process, into a module that has been
// through start-up: the module's own code behind the host stand-in (its
// applets answer what the module sends), started and sent "PreTSRCStartedUp"
// before the first input. Each input (fuzz/FuzzRecord.h) is one record, any
// handled name or raw bytes as the name, with its flags, payload (oversized
// on request) and the replies the host gives to the module's sends while it
// is handled; the main loop is this thread, served after every record. When the module asks to
// terminate, the host finalises it and starts it again.
//
// Mutations: libFuzzer's own (with the dictionary, fuzz/ProcessMessageFuzz.dict)
// half of the time; otherwise structure-aware ones that parse the payload or a
// reply as XML and rename, add, copy, drop or refill elements with the
// dictionary's names and texts, or write a fresh document from them
// (K3_FUZZ_XML=0: libFuzzer's own only). scripts/fuzz.sh points the platform's folders at a scratch root.
#include "core/HostBoundary.h"
#include "core/MessageHandler.h"
#include "fuzz/FuzzRecord.h"
#include "host/Host.h"
#include "platform/RunLoop.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

const std::vector<std::string>& names() {
    static const std::vector<std::string> all = MessageHandler().names();
    return all;
}

// --- the host side: fuzzed replies first, then the stand-ins -----------------

std::mutex g_repliesMutex;
std::deque<std::string> g_replies;
SendMessageFn g_standInSend = nullptr;

bool releaseReply(const void* reply) {
    std::free(const_cast<void*>(reply));
    return true;
}

const char* sendToHost(const MessageStruct* message, FreeReplyFn* release) {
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

k3host::Host* g_host = nullptr;  // lives as long as the process

void settle() {
    for (int i = 0; i < 8 && g_host->pump() > 0; ++i) {
    }
    g_host->clearTrace();
    g_host->log().clear();
}

void startModule() {
    g_host->start();
    g_host->sendToModule("PreTSRCStartedUp", g_host->commandLineXml(), "Core");
    settle();
}

// --- structure-aware mutations ------------------------------------------------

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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-dict=", 6) == 0) loadElementNames((*argv)[i] + 6);
    if (const char* v = std::getenv("K3_FUZZ_XML")) g_xmlMutations = std::string(v) != "0";

    k3platform::RunLoop::main().bindToCurrentThread();
    k3host::HostOptions options;
    options.serviceHub = false;
    g_host = new k3host::Host(options);
    g_host->log().setLevel(1000);  // keeps the output to libFuzzer's own
    g_host->module().useLinkedModule(HostBoundary::initialize, HostBoundary::processMessage, HostBoundary::finalize,
                                     HostBoundary::applyResourcesToProcess, HostBoundary::removeResourcesFromProcess,
                                     HostBoundary::processCommandLine, "the fuzz target's module code");
    g_standInSend = g_host->callbacks()->sendMessage;
    g_host->callbacks()->sendMessage = &sendToHost;
    startModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    k3fuzz::FuzzRecord input = k3fuzz::decode(data, size, names());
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
    setReplies(std::move(input.replies));
    g_host->deliver(m);
    setReplies({});
    settle();
    if (g_host->terminateRequested()) {
        g_host->stop();
        startModule();
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::mt19937 rng(seed);
    const unsigned choice = rng() % 8;
    if (!g_xmlMutations || size < 2 || choice < 4) return LLVMFuzzerMutate(data, size, maxSize);
    k3fuzz::FuzzRecord r = k3fuzz::decode(data, size, names());
    if (choice < 6) {
        r.payload = mutateXml(r.payload, rng);
    } else if (choice == 6) {
        if (r.replies.empty() || rng() % 4 == 0) r.replies.emplace_back();
        std::string& reply = r.replies[rng() % r.replies.size()];
        reply = mutateXml(reply, rng);
    } else {
        data[0] = static_cast<uint8_t>(rng() % names().size());
        data[1] = static_cast<uint8_t>(rng());
        r = k3fuzz::decode(data, size, names());
        r.payload = mutateXml(r.payload, rng);
    }
    const std::string out = k3fuzz::encode(r, names());
    if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}
