/*
 * Drives the module's entry points (initialize, processMessage, finalize) and its outgoing gateway
 * against a fake host in the same process. Messages to the module are raw structs passed to
 * processMessage. Messages from the module leave through the gateway and reach the host, which
 * records them, chooses the reply and counts releases. The context, the host's log function and
 * the library logger are shared by the whole process, so the fixture resets them around each case.
 * Ownership of reply text in both directions is a recurring theme: a release function that comes
 * back null means the receiver has nothing to free.
 */
#include "FakeHost.h"
#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/HostBoundary.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "utils/BrennLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// These values come back as expectations throughout the cases: start() passes this text, and
// stamped records must then show K3Container_UINative, 1.0 and inst-7.
const char* kCommandLine =
    "<CommandLineArguments><appletID>K3Container_UINative</appletID><appletVersion>1.0</appletVersion>"
    "<appletInstanceID>inst-7</appletInstanceID><appletDIR>/opt/k3</appletDIR>"
    "<isHighDPI>true</isHighDPI></CommandLineArguments>";

// A valid raw message by default; a test spoils or renames just what it needs. The struct holds
// bare pointers, and raw.message points into this object's own name, so a copy would still point
// at the original's text.
struct Delivery {
    // A name without a handler, so a started module that accepts the record answers
    // MethodNotFoundError.
    std::string name = "NoSuchMessage";
    MessageStruct raw{};
    Delivery() {
        raw.version = 2;
        raw.targetType = "Applet";
        raw.targetID = "K3Container_UINative";
        raw.targetVersion = "1.0";
        raw.targetInstanceID = "";
        raw.sourceID = "K3Container_BL";
        raw.sourceVersion = "1.0";
        raw.sourceInstanceID = "";
        raw.message = name.c_str();
        raw.xmlData = "";
    }
};

struct BoundaryTest : ::testing::Test {
    FakeHost host;
    // Built from host, so host has to stay declared above it.
    InitializationStructure table = host.table();

    // Each case starts as a freshly loaded module: finalize keeps the host's log
    // function, and earlier tests of this binary may have run the module.
    void SetUp() override {
        kLogMessageFnPtr = nullptr;
        BrennUtils::SetLogger(nullptr, nullptr);
    }
    void TearDown() override {
        // Finalize runs while the host's log function is still set, since destroying the context
        // writes log lines to the host. The pointers may be cleared only afterwards.
        HostBoundary::finalize();
        kLogMessageFnPtr = nullptr;
        BrennUtils::SetLogger(nullptr, nullptr);
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test body would
    // carry on without a started module.
    void start() { ASSERT_EQ(HostBoundary::initialize(kCommandLine, &table), 0); }

    static ExternalGateway* gateway() {
        return ApplicationContext::GetInstance()->getExternalGateway();
    }

    // Delivers one message; returns the reply and releases it as a host would.
    static std::string deliver(const MessageStruct* raw, FreeReplyFn* place) {
        const char* reply = HostBoundary::processMessage(raw, place);
        // The text is copied before the release below, because reply must not be read once it has
        // been freed. A null reply gets its own marker so that it cannot pass for an empty one.
        std::string text = reply ? reply : "<null>";
        if (place && *place) {
            EXPECT_TRUE((*place)(reply));
        }
        return text;
    }
};

TEST_F(BoundaryTest, BeforeInitializeEverythingAnswersEmpty) {
    Delivery delivery;
    // A non-null junk value: finding null afterwards proves that processMessage wrote the place,
    // rather than left it alone.
    FreeReplyFn place = reinterpret_cast<FreeReplyFn>(0x1);
    EXPECT_EQ(HostBoundary::processMessage(&delivery.raw, &place), std::string());
    EXPECT_EQ(place, nullptr);

    // A missing argument still returns 0, so the return value does not tell whether the module
    // started. The absent context and the unset log function below do.
    EXPECT_EQ(HostBoundary::initialize(nullptr, &table), 0);
    EXPECT_EQ(HostBoundary::initialize(kCommandLine, nullptr), 0);
    EXPECT_FALSE(ApplicationContext::InstanceExists());
    EXPECT_EQ(kLogMessageFnPtr, nullptr);
}

TEST_F(BoundaryTest, InitializeReadsIdentityAndRegistersHost) {
    start();
    ApplicationContext* context = ApplicationContext::GetInstance();
    EXPECT_EQ(gateway()->getAppletID(), "K3Container_UINative");
    EXPECT_EQ(gateway()->getAppletVersion(), "1.0");
    EXPECT_EQ(gateway()->getAppletInstanceID(), "inst-7");
    EXPECT_EQ(gateway()->getAppletDIR(), "/opt/k3");
    EXPECT_EQ(context->appletDir, "/opt/k3");
    EXPECT_EQ(context->isHighDPI, "true");
    EXPECT_EQ(kLogMessageFnPtr, table.logMessage);
    // The text is compared literally, spelling included, so correcting the message in the module
    // means changing it here too.
    EXPECT_EQ(host.linesOf("k3containerUIexternal").back(), "10 intialization complete");

    // Again: same context, identity read again, a missing element keeps its field.
    ASSERT_EQ(HostBoundary::initialize(
                  "<CommandLineArguments><appletInstanceID>inst-8</appletInstanceID></CommandLineArguments>",
                  &table),
              0);
    EXPECT_EQ(ApplicationContext::GetInstance(), context);
    EXPECT_EQ(gateway()->getAppletID(), "K3Container_UINative");
    EXPECT_EQ(gateway()->getAppletInstanceID(), "inst-8");
    // The gateway and the context treat a missing element differently: the gateway keeps its old
    // value, while the context's copy is overwritten with an empty string.
    EXPECT_EQ(context->appletDir, "");

    // A command line that does not parse changes nothing of the identity.
    ASSERT_EQ(HostBoundary::initialize("not xml", &table), 0);
    EXPECT_EQ(gateway()->getAppletInstanceID(), "inst-8");
    // The same split applies when parsing fails: the gateway still has inst-8, but the context's
    // fields have been emptied.
    EXPECT_EQ(context->isHighDPI, "");
}

TEST_F(BoundaryTest, InvalidStructsAreAnsweredWithoutRelease) {
    start();
    FreeReplyFn place = reinterpret_cast<FreeReplyFn>(0x1);
    // This answer comes without a release function, so the host must not free it.
    EXPECT_STREQ(HostBoundary::processMessage(nullptr, &place), "InvalidArguments");
    EXPECT_EQ(place, nullptr);
    // Any null text but requestID makes the record invalid, as the host header says.
    const char* MessageStruct::*fields[] = {
        &MessageStruct::targetType,       &MessageStruct::targetID, &MessageStruct::targetVersion,
        &MessageStruct::targetInstanceID, &MessageStruct::sourceID, &MessageStruct::sourceVersion,
        &MessageStruct::sourceInstanceID, &MessageStruct::message,  &MessageStruct::xmlData};
    // Each round nulls exactly one pointer of an otherwise valid record, so a failure points to
    // that field's check alone.
    for (auto field : fields) {
        Delivery delivery;
        delivery.raw.*field = nullptr;
        // Set again in every round, because the previous call left null here and the check would
        // otherwise pass without a write.
        place = reinterpret_cast<FreeReplyFn>(0x1);
        EXPECT_STREQ(HostBoundary::processMessage(&delivery.raw, &place), "InvalidArguments");
        EXPECT_EQ(place, nullptr);
    }
    Delivery withoutRequestID;
    // A null requestID passes validation and the record gets as far as dispatch, hence the
    // different answer.
    withoutRequestID.raw.requestID = nullptr;
    EXPECT_EQ(deliver(&withoutRequestID.raw, &place), "MethodNotFoundError");
}

TEST_F(BoundaryTest, RepliesCrossInHeapBlocksWithTheirRelease) {
    start();
    Delivery delivery;
    FreeReplyFn place = nullptr;
    const char* reply = HostBoundary::processMessage(&delivery.raw, &place);
    EXPECT_STREQ(reply, "MethodNotFoundError");
    ASSERT_EQ(place, &freeReply);
    EXPECT_TRUE(place(reply));
    // Releasing null is refused with false instead of being treated as a successful release.
    EXPECT_FALSE(freeReply(nullptr));

    // No release place: still answered, from the thread's own buffer.
    const char* first = HostBoundary::processMessage(&delivery.raw, nullptr);
    // Checked before the next call on this thread, which may reuse the buffer that first points
    // into.
    EXPECT_STREQ(first, "MethodNotFoundError");
    delivery.name = "Other";
    // Assigning to name may move its characters, so the raw pointer has to be taken again.
    delivery.raw.message = delivery.name.c_str();
    EXPECT_STREQ(HostBoundary::processMessage(&delivery.raw, nullptr), "MethodNotFoundError");
}

TEST_F(BoundaryTest, EmptyOrMissingDispatchIsUndefined) {
    ExternalGateway lonely("", "");
    MessageObject message;
    message.message = "Quit";
    EXPECT_EQ(lonely.handleMessage(message), "<undefined/>");  // no context, no dispatcher
}

TEST_F(BoundaryTest, ExceptionsNeverCrossTheBoundary) {
    start();
    bool thrown = false;
    // Throws from inside the module's own log call, at the start of processing. The flag limits it
    // to one throw, and the text check lets the later failure line through to the host.
    host.onLog = [&](const LoggedLine& line) {
        if (!thrown && line.text == "begin processMessage") {
            thrown = true;
            throw std::runtime_error("boom");
        }
    };
    Delivery delivery;
    FreeReplyFn place = reinterpret_cast<FreeReplyFn>(0x1);
    EXPECT_STREQ(HostBoundary::processMessage(&delivery.raw, &place), "<error/>");
    EXPECT_EQ(place, nullptr);
    // The callback refers to the local variable thrown. TearDown's finalize logs after this body
    // has ended, so the callback must be gone by then.
    host.onLog = nullptr;
    EXPECT_EQ(host.linesOf("k3containerUIexternal").back(), "50 processMessage - NoSuchMessage failed: boom");
}

TEST_F(BoundaryTest, SendsWithoutHostAnswerEmpty) {
    ExternalGateway unregistered("", "");
    MessageObject message;
    message.message = "Ping";
    EXPECT_EQ(unregistered.sendMessageToApplet(message), "");
    InitializationStructure noSend = table;
    // A table without a send function still registers successfully; only a null table is refused.
    // Sending then gives an empty reply instead of calling through null.
    noSend.sendMessage = nullptr;
    EXPECT_TRUE(unregistered.registerHost(&noSend));
    EXPECT_EQ(unregistered.sendSyncMessage(message), "");
    EXPECT_FALSE(unregistered.registerHost(nullptr));
    EXPECT_TRUE(host.sent.empty());
}

// A reply over 16 MiB is no reply: never copied, still released, with a warning.
TEST_F(BoundaryTest, HostRepliesAreCopiedThenReleasedOnce) {
    start();
    // Has to equal the module's own limit, 16777216 bytes: a reply of exactly that size is
    // accepted and one byte more is refused. The warning must also contain this number.
    constexpr size_t kLimit = 16u * 1024 * 1024;
    const std::string atLimit(kLimit, 'r');
    const std::string overLimit(kLimit + 1, 'r');
    struct Case {
        const char* what;
        const std::string* reply;
        // Whether the host hands over a release function with its reply. Without one the text
        // stays the host's, and the module must not release it.
        bool storeRelease;
        std::string expected;
        int releases;
        size_t warnings;
    };
    const std::string answer = "answer", empty;
    const Case cases[] = {
        {"none", nullptr, true, "", 0, 0},
        {"released", &answer, true, "answer", 1, 0},
        {"kept by the host", &answer, false, "answer", 0, 0},
        {"empty", &empty, true, "", 1, 0},
        {"at the limit", &atLimit, true, atLimit, 1, 0},
        {"over the limit", &overLimit, true, "", 1, 1},
        {"over the limit, kept by the host", &overLimit, false, "", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counters belong to the fixture and would otherwise add up from case to case.
        host.releases = 0;
        host.lines.clear();
        host.storeRelease = c.storeRelease;
        host.reply = [&](const MessageObject&) -> const char* {
            if (!c.reply) return nullptr;
            // A reply the host keeps (no release function) is its own text.
            return c.storeRelease ? FakeHost::heapCopy(*c.reply) : c.reply->c_str();
        };
        MessageObject message;
        message.message = "Ping";
        // Compared inside EXPECT_TRUE so that a mismatch does not print strings of 16 MiB.
        EXPECT_TRUE(gateway()->sendMessage(message) == c.expected);
        EXPECT_EQ(host.releases, c.releases);
        size_t warnings = 0;
        for (const auto& line : host.lines)
            if (line.level == 40 && line.text.find("Ping") != std::string::npos &&
                line.text.find(std::to_string(kLimit)) != std::string::npos)
                ++warnings;
        EXPECT_EQ(warnings, c.warnings);
    }
}

TEST_F(BoundaryTest, SendOperationsStampTheModuleIdentity) {
    start();
    using Send = std::string (ExternalGateway::*)(MessageObject&);
    struct Case {
        const char* what;
        Send send;
        // Two flags, because sendMessageToUI stamps the ID and version but leaves the caller's
        // instance ID in place.
        bool stamped, stampedInstance;
        const char* targetType;  // nullptr: the caller's
        int isAsync;             // -1: the caller's
    };
    const Case cases[] = {
        {"sendMessageToApplet", &ExternalGateway::sendMessageToApplet, true, true, "Applet", -1},
        {"sendSyncMessageToApplet", &ExternalGateway::sendSyncMessageToApplet, true, true, "Applet", 0},
        {"sendAsyncMessageToApplet", &ExternalGateway::sendAsyncMessageToApplet, true, true, "Applet", 1},
        {"sendSyncMessage", &ExternalGateway::sendSyncMessage, true, true, nullptr, 0},
        {"sendMessageToUI", &ExternalGateway::sendMessageToUI, true, false, "Core", -1},
        {"sendMessage", &ExternalGateway::sendMessage, false, false, nullptr, -1},
        {"sendMessageToHost", &ExternalGateway::sendMessageToHost, false, false, nullptr, -1},
        {"sendMessageToCore", &ExternalGateway::sendMessageToCore, false, false, "Core", -1},
        {"sendMessageToProcContainer", &ExternalGateway::sendMessageToProcContainer, false, false,
         "ProcessExe", -1},
    };
    // Both caller values are tried so that a forced flag can be told from one passed through. For
    // sendSyncMessage a caller's true must arrive as false; for sendMessage it must stay true.
    for (bool callerAsync : {false, true}) {
        for (const auto& c : cases) {
            host.sent.clear();
            MessageObject message;
            message.targetType = "CmdCtr";
            message.targetID = "K3Container_BL";
            // None of these source values matches the module's identity, so a missing stamp shows.
            message.sourceID = "Impostor";
            message.sourceVersion = "9";
            message.sourceInstanceID = "caller-instance";
            message.message = "Ping";
            message.xmlData = "<p/>";
            message.mainThread = true;
            message.isAsync = callerAsync;
            (gateway()->*c.send)(message);
            ASSERT_EQ(host.sent.size(), 1u) << c.what;
            const MessageObject& out = host.sent[0];
            EXPECT_EQ(out.sourceID, c.stamped ? "K3Container_UINative" : "Impostor") << c.what;
            EXPECT_EQ(out.sourceVersion, c.stamped ? "1.0" : "9") << c.what;
            EXPECT_EQ(out.sourceInstanceID, c.stampedInstance ? "inst-7" : "caller-instance") << c.what;
            EXPECT_EQ(out.targetType, c.targetType ? c.targetType : "CmdCtr") << c.what;
            // Table value -1 expects callerAsync back, 0 expects false and 1 expects true.
            EXPECT_EQ(out.isAsync, c.isAsync < 0 ? callerAsync : c.isAsync == 1) << c.what;
            EXPECT_EQ(out.targetID, "K3Container_BL");
            EXPECT_EQ(out.message, "Ping");
            EXPECT_EQ(out.xmlData, "<p/>");
            EXPECT_TRUE(out.mainThread);
            // Never set above, so this checks the default that a new record carries.
            EXPECT_TRUE(out.enableLog);
        }
    }
}

TEST_F(BoundaryTest, MessagesArriveWhileTheModuleWaitsInASend) {
    start();
    // The host delivers a message to the module from inside the module's send.
    std::string innerReply;
    // Runs while the module is still inside its send and calls processMessage on the same thread.
    // A non-recursive lock held across the send would hang here.
    host.reply = [&](const MessageObject& sent) -> const char* {
        Delivery inner;
        inner.name = "Inner" + sent.message;
        inner.raw.message = inner.name.c_str();
        FreeReplyFn place = nullptr;
        innerReply = deliver(&inner.raw, &place);
        return FakeHost::heapCopy("outer:" + sent.message);
    };
    MessageObject message;
    message.message = "SignInComplete";
    EXPECT_EQ(gateway()->sendSyncMessageToApplet(message), "outer:SignInComplete");
    EXPECT_EQ(innerReply, "MethodNotFoundError");
    // Counts only the host's outer reply. The inner one belongs to the module and was released
    // inside deliver through the module's own function.
    EXPECT_EQ(host.releases, 1);
}

TEST_F(BoundaryTest, FinalizeWithoutContextAndAfterwards) {
    EXPECT_EQ(HostBoundary::finalize(), 0);
    EXPECT_FALSE(ApplicationContext::InstanceExists());

    start();
    EXPECT_EQ(HostBoundary::finalize(), 0);
    EXPECT_FALSE(ApplicationContext::InstanceExists());
    Delivery delivery;
    FreeReplyFn place = reinterpret_cast<FreeReplyFn>(0x1);
    EXPECT_STREQ(HostBoundary::processMessage(&delivery.raw, &place), "");
    EXPECT_EQ(place, nullptr);
    auto lines = host.linesOf("ApplicationContext");
    // The destructor's line still reaches the host, so the log function must outlive the context.
    EXPECT_EQ(lines.back(), "10 ApplicationContext: Destructed...");

    // The module can be started again.
    start();
    EXPECT_EQ(deliver(&delivery.raw, &place), "MethodNotFoundError");
}

// A host that finalizes a module it never initialized: nothing is built.
TEST_F(BoundaryTest, FinalizeWithoutInitializeBuildsNothing) {
    // Set by hand since initialize never runs here. Without it nothing could reach the host, and
    // the empty log checked below would prove nothing.
    kLogMessageFnPtr = table.logMessage;
    EXPECT_EQ(HostBoundary::finalize(), 0);
    EXPECT_FALSE(ApplicationContext::InstanceExists());
    // The streamed part is evaluated only on failure, when there is a first line to show.
    EXPECT_TRUE(host.lines.empty()) << host.lines.front().text;
}

TEST_F(BoundaryTest, FinalizeWaitsForCallsUnderWay) {
    start();
    std::atomic<bool> entered{false}, release{false};
    host.onLog = [&](const LoggedLine& line) {
        // Holds the first call inside processMessage until release is set; exchange makes sure
        // that later calls pass straight through.
        if (line.text == "begin processMessage" && !entered.exchange(true)) {
            while (!release.load()) {
                std::this_thread::yield();
            }
        }
    };
    std::string reply;
    std::thread caller([&] {
        Delivery delivery;
        reply = HostBoundary::processMessage(&delivery.raw, nullptr);
    });
    while (!entered.load()) {
        std::this_thread::yield();
    }
    // Fetched while the held call keeps the context alive, since the loop below reads through this
    // pointer as finalize runs.
    ApplicationContext* context = ApplicationContext::GetInstance();
    std::atomic<bool> finalized{false};
    std::thread finalizer([&] {
        HostBoundary::finalize();
        finalized = true;
    });
    // The held call may go on only after finalizing is set. Released earlier, it could finish as a
    // normal call and answer MethodNotFoundError instead of the empty text expected below.
    while (!context->finalizing.load()) {
        std::this_thread::yield();
    }
    // The call under way keeps the context alive.
    EXPECT_FALSE(finalized.load());
    EXPECT_TRUE(ApplicationContext::InstanceExists());
    release = true;
    // Joining also makes reply, a plain string written by the other thread, readable here.
    caller.join();
    finalizer.join();
    EXPECT_TRUE(finalized.load());
    EXPECT_FALSE(ApplicationContext::InstanceExists());
    EXPECT_EQ(reply, "");  // it arrived while finalizing
    host.onLog = nullptr;
}

TEST_F(BoundaryTest, LibraryLogsReachTheHostUnderItsOwnModuleName) {
    start();
    BrennUtils::brennLog(nullptr, 20, "XMLParser", "x %d", 1);
    ASSERT_FALSE(host.lines.empty());
    EXPECT_EQ(host.lines.back().module, "BrennUtils");
    // A std::string is passed directly for %s, which a plain C variadic function could not take.
    K3Log(kK3Warning, "Test", "value %s %d", std::string("text"), 5);
    const LoggedLine& own = host.lines.back();
    EXPECT_EQ(own.module, "k3containerUI");
    EXPECT_EQ(own.category, "Test");
    EXPECT_EQ(own.reserved1, "");
    EXPECT_EQ(own.reserved2, "");
    EXPECT_EQ(own.text, "value text 5");
}

} // namespace
