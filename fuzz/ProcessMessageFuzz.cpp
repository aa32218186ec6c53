// Records through the C boundary, in process: the module's own code behind the
// host stand-in (its applets answer what the module sends). Each input
// (fuzz/FuzzRecord.h) is a short scenario: in a fresh life (a new host with
// the input's command line, the module initialised and, as the input asks,
// started up visibly or headless, with its service's start still pending, the
// avatar feature, a self-update waiting, a user signed in, the host giving no
// log function) or in the module as the inputs before left it, the
// stand-ins' fixed answers and records (any
// handled name or raw bytes as the name, flags, payload, oversized on request,
// delivered on the main thread or on a second host thread, and the replies the
// host gives to the module's sends while it is handled: late, past the
// module's join bound; after a finalize from inside the send; over 16 MiB).
// The main loop is this thread, served after every record and while a second
// thread delivers one. A module that asks to terminate or was finalised is
// finalised; the next input that is no fresh life meets one started anew and
// sent "PreTSRCStartedUp". A window-system object touched off the main thread
// aborts the run (the platform's main-thread check, with no handler).
//
// Time is virtual and runs fast only while a record is handled and while the
// module is finalised, so bounded waits end at once and no input depends on
// the machine's speed; the machine's processes are none of the module's, but
// an input may say that the desktop service runs: a process of the target's
// own under the service's name is then the one the module finds.
//
// Mutations: libFuzzer's own (with the dictionary, fuzz/ProcessMessageFuzz.dict)
// five times in fourteen; otherwise structure-aware ones that parse a record's
// payload or reply as XML and rename, add, copy, drop or refill elements with
// the dictionary's names and texts, or write a fresh document from them; give
// a record another name and flags; copy or drop a step; let the service run
// from a step on; switch the fresh life; choose another life; give a reply or
// a record the host's behaviours above; or make one allocation of the last
// record fail (see below).
// K3_FUZZ_XML=0: libFuzzer's own only; K3_FUZZ_FAULTS=0: no allocation fails
// (five in twelve are then libFuzzer's). K3_FUZZ_HOLD lists behaviours the
// target leaves out though inputs ask for them: late, finalize, thread,
// big-reply, check (the main-thread check).
// scripts/fuzz.sh points the platform's folders at a scratch root.
#include "core/HostBoundary.h"
#include "core/MessageHandler.h"
#include "fuzz/FuzzRecord.h"
#include "fuzz/ReplacedNew.h"
#include "host/Host.h"
#include "host/WebUI.h"
#include "platform/Clock.h"
#include "platform/MainThreadCheck.h"
#include "platform/Process.h"
#include "platform/RunLoop.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <optional>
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
// While the last record of an input is handled, the module's allocations on
// the delivering thread are counted and the N-th one (the input's) throws
// std::bad_alloc: the handler's clean-up paths run, and the boundary must
// answer, leak nothing and leave the module usable. The host's own code (a
// stand-in answering a send) does not count. K3_FUZZ_FAULTS=0 turns it off.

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

thread_local int t_calls = 0;  // processMessage calls under way on this thread

const char* moduleProcessMessage(const MessageStruct* message, FreeReplyFn* release) {
    CodeOf module(true);
    ++t_calls;
    struct Done {
        ~Done() { --t_calls; }
    } done;
    return HostBoundary::processMessage(message, release);
}

// Allocations the module makes while a record is handled, per message name:
// where the mutator picks a failing one.
std::map<std::string, unsigned> g_allocationsSeen;
bool g_faults = true;              // inputs may make an allocation fail (K3_FUZZ_FAULTS=0: not)
bool g_reportAllocations = false;  // K3_FUZZ_ALLOCATIONS=1: each record's count on stderr, for a sweep by hand

// The host's behaviours that K3_FUZZ_HOLD leaves out.
struct Behaviours {
    bool late = true;
    bool finalize = true;
    bool thread = true;
    bool bigReply = true;
    bool check = true;
};
Behaviours g_behaviours;

// --- virtual time --------------------------------------------------------------
// Runs only while a record is handled or the module is finalised, a second for
// each millisecond: a handler's bounded waits (a hidden start polls for ten
// seconds) end in milliseconds, and the module's threads stay still between
// records. After each record the clock moves on a second so that the main
// loop's timers come due. While finalize waits for the module's threads, it
// moves only once they all wait for a deadline (or after kBusyTicks): a
// thread still at work is not left behind by the join bound; one held in a
// late reply is.
std::atomic<int> g_clockRunners{0};
std::atomic<int> g_finalizing{0};
constexpr auto kVirtualStep = std::chrono::seconds(1);
constexpr int kBusyTicks = 50;

class ClockRuns {
public:
    ClockRuns() { g_clockRunners.fetch_add(1); }
    ~ClockRuns() { g_clockRunners.fetch_sub(1); }
    ClockRuns(const ClockRuns&) = delete;
    ClockRuns& operator=(const ClockRuns&) = delete;
};

// The clock as while finalize waits for the module's threads.
class FinalizeRuns {
public:
    FinalizeRuns() { g_finalizing.fetch_add(1); }
    ~FinalizeRuns() { g_finalizing.fetch_sub(1); }
    FinalizeRuns(const FinalizeRuns&) = delete;
    FinalizeRuns& operator=(const FinalizeRuns&) = delete;

private:
    ClockRuns m_clock;
};

void runClock() {
    int busy = 0;
    for (;;) {
        if (g_clockRunners.load() > 0) {
            if (g_finalizing.load() == 0 || k3platform::Clock::participantsIdle() || ++busy >= kBusyTicks) {
                k3platform::Clock::advance(kVirtualStep);
                busy = 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// --- finalize ------------------------------------------------------------------
// Once a life, whoever calls it first: the host's stop(), or the host from
// inside a send. A later call waits until the first has returned, serving the
// main loop when it is the main thread (the module's finalize may need it).

enum class Finalize { NotYet, UnderWay, Done };
std::mutex g_finalizeMutex;
std::condition_variable g_finalizeChanged;
Finalize g_finalize = Finalize::NotYet;  // under g_finalizeMutex
std::thread::id g_finalizingThread;

bool finalized() {
    std::lock_guard<std::mutex> lock(g_finalizeMutex);
    return g_finalize == Finalize::Done;
}

int moduleFinalize() {
    ClockRuns clock;  // its bounded waits for the module's threads pass
    {
        std::unique_lock<std::mutex> lock(g_finalizeMutex);
        if (g_finalize == Finalize::NotYet) {
            g_finalize = Finalize::UnderWay;
            g_finalizingThread = std::this_thread::get_id();
            lock.unlock();
            {
                FinalizeRuns finalizing;
                HostBoundary::finalize();
            }
            lock.lock();
            g_finalize = Finalize::Done;
            g_finalizeChanged.notify_all();
            return 0;
        }
        // Called again from a send that finalize itself makes: a host does not wait for itself.
        if (g_finalize == Finalize::UnderWay && g_finalizingThread == std::this_thread::get_id()) return 0;
    }
    k3platform::RunLoop& loop = k3platform::RunLoop::main();
    while (!finalized()) {
        if (loop.isLoopThread()) {
            loop.runUntil(finalized, std::chrono::seconds(1));
        } else {
            std::unique_lock<std::mutex> lock(g_finalizeMutex);
            g_finalizeChanged.wait(lock, [] { return g_finalize == Finalize::Done; });
        }
    }
    return 0;
}

// --- the host side: fuzzed replies first, then the stand-ins -----------------

std::mutex g_repliesMutex;
std::deque<k3fuzz::FuzzReply> g_replies;
SendMessageFn g_standInSend = nullptr;
k3host::Host* g_host = nullptr;  // the life under way; replaced by a fresh one on request

bool releaseReply(const void* reply) {
    std::free(const_cast<void*>(reply));
    return true;
}

// Past the module's bound for a thread to end (5 s) since the send; a thread
// of the module's own is also held past any finalize under way elsewhere, so
// its reply comes after finalize gave up on it. Not so a send from inside a
// call of processMessage (finalize waits for that call) nor one on the main
// thread (which serves the main loop that finalize may need).
constexpr auto kPastJoinBound = std::chrono::seconds(6);

void holdLate() {
    std::unique_lock<std::mutex> lock(g_finalizeMutex);
    k3platform::Clock::waitFor(lock, g_finalizeChanged, kPastJoinBound, [] { return false; });
    if (t_calls > 0 || k3platform::RunLoop::main().isLoopThread()) return;
    const k3platform::Clock::WaitMark held(k3platform::TimePoint::max());  // waits, as far as the clock goes
    g_finalizeChanged.wait(lock, [] {
        return g_finalize != Finalize::UnderWay || g_finalizingThread == std::this_thread::get_id();
    });
}

// Repeated until just over the gateway's 16 MiB limit: seeds stay small and
// the size check is still reached.
std::string pastTheLimit(const std::string& text) {
    constexpr size_t kOverLimit = 16u * 1024 * 1024 + 1;
    std::string repeated;
    repeated.reserve(kOverLimit + text.size());
    while (repeated.size() < kOverLimit) repeated += text;
    return repeated;
}

const char* sendToHost(const MessageStruct* message, FreeReplyFn* release) {
    CodeOf host(false);
    k3fuzz::FuzzReply reply;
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
    if (reply.finalize && g_behaviours.finalize) g_host->module().finalize();
    if (reply.late && g_behaviours.late) holdLate();
    if (reply.oversized && g_behaviours.bigReply && !reply.text.empty()) reply.text = pastTheLimit(reply.text);
    if (release) *release = nullptr;
    if (reply.text.empty()) return nullptr;
    char* copy = static_cast<char*>(std::malloc(reply.text.size() + 1));
    std::memcpy(copy, reply.text.c_str(), reply.text.size() + 1);
    if (release) *release = &releaseReply;
    return copy;
}

void setReplies(const std::vector<k3fuzz::FuzzReply>& replies) {
    std::lock_guard<std::mutex> lock(g_repliesMutex);
    g_replies.assign(replies.begin(), replies.end());
}

// --- lives ---------------------------------------------------------------------

bool g_moduleDown = false;  // the module asked to terminate or was finalised

void settle() {
    k3platform::Clock::advance(kVirtualStep);
    {
        // A finalize from inside a call ends the life when the outermost call
        // returns, which may be a task the main loop runs here: its bounded
        // waits for the module's threads must pass, as in moduleFinalize.
        std::optional<FinalizeRuns> ending;
        if (finalized()) ending.emplace();
        for (int i = 0; i < 8 && g_host->pump() > 0; ++i) {
        }
    }
    g_host->clearTrace();
    g_host->log().clear();
}

// A new host with the module's code linked in, started (initialize) but sent
// nothing yet: the previous life is finalised and its host removed. A host
// may give the module no log function at all.
void newLife(const std::vector<std::pair<std::string, std::string>>& commandLine, bool logs = true) {
    if (g_host) {
        g_host->stop();
        delete g_host;
    }
    // The main loop goes on from one host to the next, as a process's does:
    // what the last life left in it still runs (the end of a life that a
    // thread of its own finishes waits there for the main thread).
    k3host::HostOptions options;
    options.serviceHub = false;
    options.commandLine = commandLine;
    g_host = new k3host::Host(options);
    g_host->log().setLevel(1000);  // keeps the output to libFuzzer's own
    g_host->module().useLinkedModule(HostBoundary::initialize, moduleProcessMessage, moduleFinalize,
                                     HostBoundary::applyResourcesToProcess, HostBoundary::removeResourcesFromProcess,
                                     HostBoundary::processCommandLine, "the fuzz target's module code");
    g_standInSend = g_host->callbacks()->sendMessage;
    g_host->callbacks()->sendMessage = &sendToHost;
    if (!logs) g_host->callbacks()->logMessage = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_finalizeMutex);
        g_finalize = Finalize::NotYet;
    }
    {
        // initialize may wait for the end of the last life on one of its own
        // threads, whose bounded waits pass on the clock.
        ClockRuns clock;
        g_host->start();
    }
    g_moduleDown = false;
}

void sendToModule(const std::string& name, const std::string& payload, const std::string& sourceID) {
    {
        ClockRuns clock;
        g_host->sendToModule(name, payload, sourceID);
    }
    settle();
}

// A new life through start-up: what inputs that are no fresh life meet.
void startedLife() {
    newLife({});
    sendToModule("PreTSRCStartedUp", g_host->commandLineXml(), "Core");
}

const std::string kProfile =
    "<profileData><Name>Ada Lovelace</Name><Email>ada@example.com</Email><UserID>ADA42@OrbelID</UserID>"
    "<UserGuid>0A1B2C3D-0000-4000-8000-00000000ADA4</UserGuid><AccessToken>AT-1</AccessToken>"
    "<RefreshToken>RT-1</RefreshToken><MachineID>M-7</MachineID><DeviceID>dev-1</DeviceID>"
    "<OrgIDs><OrgID>org-1</OrgID></OrgIDs></profileData>";

// A fresh life brought to the state the input asks for (fuzz/FuzzRecord.h),
// through what a host and its applets would send.
void preparedLife(uint8_t life, std::vector<std::pair<std::string, std::string>> commandLine) {
    using namespace k3fuzz;
    const bool headless = life & kHeadless;
    const bool pending = life & kStartPending;
    if (headless) commandLine.insert(commandLine.begin(), {"closeWindow", "true"});
    newLife(commandLine, !(life & kNoLog));
    if (life & kSignedIn) g_host->standIn("K3Container_BL").on("GetUserProfileXml", kProfile);
    if (life & kUpdateAvailable) g_host->standIn("K3Container_BL").on("isSelfUpdateAvailable", "true");
    if (pending) sendToModule("any.odcs.app.Launched", "", "ODCS");  // before the page: it waits
    if (life & kStartedUp) {
        g_host->webUI().setReportsDocumentReady(!pending);
        sendToModule("PreTSRCStartedUp", g_host->commandLineXml(), "Core");
        if (!pending) sendToModule("any.odcs.app.Launched", "", "ODCS");
    }
    if (life & kAvatar)
        sendToModule("UserContextData",
                     "<feature-response><feature-entry id=\"" K3_FEATURE_ID_PREFIX "AvatarFeature\" state=\"ENABLED\"/>"
                     "</feature-response>",
                     "K3Container_BL");
    // A headless module quits at a sign-in: the profile alone is its user.
    if ((life & kSignedIn) && !headless) sendToModule("SignInComplete", "", "K3Container_BL");
    if (life & kUpdateAvailable) sendToModule("DoSelfUpdate", "", "SelfUpdater");
}

// --- the desktop service --------------------------------------------------------
// While an input says so, the process table shows the module one process: a
// copy of sleep(1) named as the service, started by the target and started
// again once the module ended it. Other times, and the machine's own
// processes always, it shows none. The copy is held open and unlinked, and
// the process ends with the target, so nothing is left however the target
// ends (a crash or a timeout included).

constexpr const char* kServiceName = "Orbel Desktop Service";
int g_serviceExecutable = -1;
std::atomic<pid_t> g_servicePid{0};
std::atomic<bool> g_serviceShown{false};

void makeServiceCopy() {
    char folder[] = "/tmp/k3fuzz-service-XXXXXX";
    if (!::mkdtemp(folder)) return;
    const std::string path = std::string(folder) + "/" + kServiceName;
    std::error_code error;
    std::filesystem::copy_file("/bin/sleep", path, error);
    if (!error) g_serviceExecutable = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::filesystem::remove_all(folder, error);
}

void endService() {
    if (const pid_t pid = g_servicePid.exchange(0); pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

pid_t startService() {
    char* const argv[] = {const_cast<char*>(kServiceName), const_cast<char*>("infinity"), nullptr};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::fexecve(g_serviceExecutable, argv, environ);
        ::_exit(127);
    }
    return pid > 0 ? pid : 0;
}

void serviceRuns() {
    pid_t pid = g_servicePid.load();
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) != 0) pid = 0;  // the module ended it
    if (pid <= 0 && g_serviceExecutable >= 0) pid = startService();
    g_servicePid = pid;
    g_serviceShown = pid > 0;
}

// --- records -------------------------------------------------------------------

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
    if (input.oversized() && !m.xmlData.empty()) m.xmlData = pastTheLimit(m.xmlData);
    setReplies(input.replies);
    unsigned allocations = 0;
    const auto handle = [&] {
        t_allocations = 0;
        t_failAt = failAt;
        t_armed = true;
        g_host->deliver(m);
        t_armed = false;
        allocations = t_allocations;
    };
    {
        ClockRuns clock;
        if (input.secondThread && g_behaviours.thread) {
            // The main thread serves the main loop meanwhile, as a host's does.
            std::atomic<bool> done{false};
            std::thread sender([&] {
                handle();
                done = true;
                k3platform::RunLoop::main().post([] {});  // wakes the loop
            });
            const auto isDone = [&done] { return done.load(); };
            while (!isDone()) k3platform::RunLoop::main().runUntil(isDone, std::chrono::seconds(1));
            sender.join();
        } else {
            handle();
        }
    }
    if (g_faults) {
        unsigned& seen = g_allocationsSeen[input.name];
        seen = std::max(seen, allocations);
    }
    if (g_reportAllocations) std::fprintf(stderr, "allocations: %u\n", allocations);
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
    if (const char* v = std::getenv("K3_FUZZ_FAULTS")) g_faults = std::string(v) != "0";
    if (const char* v = std::getenv("K3_FUZZ_HOLD")) {
        const std::string held = std::string(",") + v + ",";
        const auto heldBack = [&held](const char* name) { return held.find(std::string(",") + name + ",") != std::string::npos; };
        g_behaviours.late = !heldBack("late");
        g_behaviours.finalize = !heldBack("finalize");
        g_behaviours.thread = !heldBack("thread");
        g_behaviours.bigReply = !heldBack("big-reply");
        g_behaviours.check = !heldBack("check");
    }

    k3platform::RunLoop::main().bindToCurrentThread();
    // No handler: a window-system object touched off the main thread aborts.
    if (g_behaviours.check) k3platform::setMainThreadCheck(true);
    // No process of the machine is the module's: a service of another run
    // must not change what an input does.
    k3platform::setProcessTableFilter(
        [](pid_t pid) { return g_serviceShown.load() && pid > 0 && pid == g_servicePid.load(); });
    makeServiceCopy();
    k3platform::Clock::useVirtualTime(true);
    std::thread(runClock).detach();
    startedLife();
    // libFuzzer ends with exit(): the module's threads are stopped first.
    std::atexit([] {
        if (g_host) g_host->stop();
        endService();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const k3fuzz::FuzzInput input = k3fuzz::decode(data, size, names());
    g_serviceShown = false;
    for (const k3fuzz::FuzzStep& step : input.steps) {
        if (step.kind == k3fuzz::FuzzStep::Kind::Record) break;
        if (step.kind == k3fuzz::FuzzStep::Kind::Service) serviceRuns();
    }
    if (input.fresh) {
        std::vector<std::pair<std::string, std::string>> commandLine;
        for (const k3fuzz::FuzzStep& step : input.steps)
            if (step.kind == k3fuzz::FuzzStep::Kind::CommandLine && !step.message.empty())
                commandLine.emplace_back(step.message, step.text);
        preparedLife(input.life, commandLine);
    } else if (g_moduleDown) {
        startedLife();
    }
    size_t records = 0, last = 0;  // the last record delivered: within kMaxRecords
    for (const k3fuzz::FuzzStep& step : input.steps)
        if (step.kind == k3fuzz::FuzzStep::Kind::Record && last < kMaxRecords) ++last;
    for (const k3fuzz::FuzzStep& step : input.steps) {
        // A host finalises a module that asked to end; one finalised from
        // inside a send is over. The next input that is no fresh life gets a
        // started one.
        if (g_host->terminateRequested() || finalized()) {
            g_host->stop();
            g_moduleDown = true;
            break;
        }
        if (step.kind == k3fuzz::FuzzStep::Kind::Service) {
            serviceRuns();
            continue;
        }
        if (step.kind == k3fuzz::FuzzStep::Kind::Answer) {
            if (!step.receiver.empty()) g_host->standIn(step.receiver).on(step.message, step.text);
            continue;
        }
        if (step.kind != k3fuzz::FuzzStep::Kind::Record) continue;
        if (++records > kMaxRecords) break;
        deliver(step.record, g_faults && records == last ? input.failingAllocation : 0);
    }
    if (!g_moduleDown && (g_host->terminateRequested() || finalized())) {
        g_host->stop();
        g_moduleDown = true;
    }
    g_serviceShown = false;
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::mt19937 rng(seed);
    const unsigned choice = rng() % (g_faults ? 14 : 12);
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
    case 12:
    case 13: {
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
        std::string& reply = r.replies[rng() % r.replies.size()].text;
        reply = mutateXml(reply, rng);
        break;
    }
    case 10: {
        // The host's ways: a reply late, after a finalize from inside the
        // send, or oversized (one in 256, as for payloads); the record from a
        // second host thread.
        if (rng() % 3 == 0) {
            r.secondThread = !r.secondThread;
            break;
        }
        if (r.replies.empty() || rng() % 4 == 0) r.replies.emplace_back();
        k3fuzz::FuzzReply& reply = r.replies[rng() % r.replies.size()];
        reply.oversized = rng() % 256 == 0;
        reply.late = !reply.oversized && rng() % 2 == 0;
        reply.finalize = !reply.oversized && rng() % 4 == 0;
        break;
    }
    case 11: {
        // Another life: fresh, in a state of its own.
        input.fresh = true;
        input.life = static_cast<uint8_t>(rng()) & k3fuzz::kLifeBits;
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
        // the service running from a step on, or the life it runs in.
        const size_t at = rng() % input.steps.size();
        switch (rng() % 4) {
        case 0: input.steps.insert(input.steps.begin() + static_cast<std::ptrdiff_t>(at), input.steps[rng() % input.steps.size()]); break;
        case 1:
            if (input.steps.size() > 1) input.steps.erase(input.steps.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 2:
            input.steps.insert(input.steps.begin() + static_cast<std::ptrdiff_t>(at), k3fuzz::FuzzStep{});
            input.steps[at].kind = k3fuzz::FuzzStep::Kind::Service;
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
