// The message trace as k3host prints it, against the echo module: deliveries
// before what they cause, replies after it, long payloads cut, names left out,
// the JSON form, and records sent with logging off.
#include "EchoModuleSend.h"
#include "host/TracePrinter.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <memory>
#include <sstream>

using echomodule::sendSpec;
using k3host::TraceOptions;
using k3host::TracePrinter;

namespace {

// Each test gets its own host running the echo module and its own temporary file as the trace
// stream. Nothing is traced into the file until print() attaches it, and lines() or shape() then
// read it back. The host only borrows the FILE, so it must be detached before the file is closed.
struct TraceTest : ::testing::Test {
    k3test::HostHarness h{echomodule::options()};
    FILE* out = std::tmpfile();

    void SetUp() override {
        ASSERT_TRUE(h.started()) << h.host().error();
        ASSERT_NE(out, nullptr);
    }
    // The harness is a member and is destroyed after this runs, so the stream is taken from the
    // host first. Otherwise a record printed while the host shuts down would go to a closed FILE.
    void TearDown() override {
        h.host().setTraceStream(nullptr);
        std::fclose(out);
    }
    // A fresh, empty file for the next case.
    void restart() {
        // Detach, close, reopen, in that order, for the same reason as in TearDown(). The new file
        // isn't attached yet: a case must call print() before it sends.
        h.host().setTraceStream(nullptr);
        std::fclose(out);
        out = std::tmpfile();
    }
    void print(TraceOptions options = {}) {
        // The options go in before the stream, so the first record printed already follows them.
        h.host().setTraceOptions(std::move(options));
        h.host().setTraceStream(out);
    }
    std::vector<std::string> lines() {
        // The same FILE is written by the host and read here, and C wants a flush or a reposition
        // between the two. Each call reads from the start, so it returns the whole trace so far
        // and not just what is new. Text after the last newline is not returned.
        std::fflush(out);
        std::rewind(out);
        std::vector<std::string> all;
        std::string line;
        int c;
        while ((c = std::fgetc(out)) != EOF) {
            if (c == '\n') {
                all.push_back(line);
                line.clear();
            } else {
                line += char(c);
            }
        }
        return all;
    }
    // Each line as its indentation and first words: "    out Echo", "  reply to Send".
    std::vector<std::string> shape() {
        // This local hides the FILE member of the same name; lines() still reads the member.
        std::vector<std::string> out;
        for (const auto& l : lines()) {
            const size_t text = l.find_first_not_of(' ');
            std::istringstream words(l.substr(text));
            std::string kind, type, target, name;
            words >> kind;
            if (kind == "reply") {
                // For "  reply to Send: sent:deep" the words are "reply", "to" and "Send:".
                // Dropping the last character removes the colon, and the two leading spaces are
                // put back, giving "  reply to Send".
                words >> type >> name;  // "reply to NAME:"
                out.push_back(l.substr(0, text) + "reply to " + name.substr(0, name.size() - 1));
            } else {
                // On a record line the name is the fourth word, after the direction, the target's
                // type and its ID. A warning line would land here too, so shape() suits only
                // traces without one.
                words >> type >> target >> name;
                out.push_back(l.substr(0, text) + kind + " " + name);
            }
        }
        return out;
    }
};

} // namespace

TEST_F(TraceTest, ADeliveryComesBeforeWhatItCausesAndItsReplyAfterThem) {
    print();
    // Send -> (host) -> Send -> (host) -> Echo: two deliveries nested in the first.
    const std::string inner = sendSpec("Applet", "K3Container_UINative", "Echo", "deep");
    // Each "Send" puts "sent:" before the reply it received. Echo answers "deep", the inner Send
    // makes that "sent:deep" and the outer one "sent:sent:deep".
    ASSERT_EQ(h.send("Send", sendSpec("Applet", "K3Container_UINative", "Send", inner)), "sent:sent:deep");
    // A nested delivery is indented four spaces more than the one that caused it, and a reply two
    // more than its own delivery. An "out" record stands at the depth of the delivery it led to,
    // but after it, since it is printed once its reply is known.
    EXPECT_EQ(shape(), (std::vector<std::string>{
                           "in Send",
                           "    in Send",
                           "        in Echo",
                           "          reply to Echo",
                           "        out Echo",
                           "      reply to Send",
                           "    out Send",
                           "  reply to Send",
                       }));
    EXPECT_EQ(lines().back(), "  reply to Send: sent:sent:deep");
}

TEST_F(TraceTest, PayloadsAndRepliesLongerThanTheLimitAreCutUnlessFull) {
    const std::string big(400, 'x');
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "cut");
        // lines() reads from the start of the file, so without a new file the second round would
        // find the first round's records at indexes 0 and 1.
        restart();
        TraceOptions options;
        options.full = full;
        print(options);
        h.send("Echo", big);
        h.host().setTraceStream(nullptr);
        const auto printed = lines();
        ASSERT_GE(printed.size(), 2u);
        // The limit counts payload bytes only: 300 of the 400 are kept, and the note after them
        // gives the full length.
        const std::string cut = std::string(300, 'x') + "… (400 bytes)";
        const std::string& in = printed[0];
        const std::string& reply = printed[1];
        if (full) {
            EXPECT_NE(in.find("payload: " + big), std::string::npos) << in;
            EXPECT_EQ(reply, "  reply to Echo: " + big);
        } else {
            // The line begins with the direction, target and name, so only its tail is compared.
            // This also proves that nothing follows the cut payload.
            EXPECT_EQ(in.substr(in.size() - cut.size()), cut) << in;
            EXPECT_EQ(reply, "  reply to Echo: " + cut);
        }
    }
    // A cut never splits a character: 1 + 200 two-byte letters, cut at 300 bytes.
    std::string accented = "a";
    for (int i = 0; i < 200; ++i) accented += "é";
    // The letters take two bytes each in UTF-8 and start at offsets 1, 3, 5 and so on. The one at
    // 299 would end at 301, past the limit, so the cut moves back to 299, which is 1 + 149 * 2.
    // The note still reports all 401 bytes.
    const std::string shortened = TracePrinter::cut(accented, accented.size(), TracePrinter::kCutAt);
    EXPECT_EQ(shortened.substr(0, shortened.find("…")).size(), 299u);
    EXPECT_NE(shortened.find("… (401 bytes)"), std::string::npos);
}

TEST_F(TraceTest, HiddenNamesAreLeftOutAndWhatTheyCauseIsNotIndentedUnderThem) {
    TraceOptions options;
    options.hidden = {"Send"};
    print(options);
    h.send("Send", sendSpec("Applet", "K3Container_UINative", "Echo", "x"));
    // Both the "in Send" line and its reply are gone, and Echo starts at column 0 as if nothing
    // had caused it. The "out" record stays because it is matched by its own name, Echo, not by
    // the message being handled when it was sent.
    EXPECT_EQ(shape(), (std::vector<std::string>{"in Echo", "  reply to Echo", "out Echo"}));
    // Still kept for scripts and tests.
    EXPECT_EQ(h.delivered("Send").size(), 1u);
}

TEST_F(TraceTest, AMessageTheModuleDoesNotHandlePrintsAWarning) {
    const std::string warning = "the module does not handle \"NoSuchMessage\" (MethodNotFoundError)";
    print();
    EXPECT_EQ(h.send("NoSuchMessage"), "MethodNotFoundError");
    h.send("Echo", "handled");
    const auto printed = lines();
    // Three lines for the unhandled message (delivery, reply, warning) and two for the handled
    // one, which gets no warning.
    ASSERT_EQ(printed.size(), 5u);
    EXPECT_EQ(printed[1], "  reply to NoSuchMessage: MethodNotFoundError");
    EXPECT_EQ(printed[2], "  warning: " + warning);
    EXPECT_EQ(printed[4], "  reply to Echo: handled");

    // In JSON, a member of the record's own object: still one object per record.
    restart();
    TraceOptions json;
    json.format = TraceOptions::Format::Json;
    print(json);
    h.send("NoSuchMessage");
    h.send("Echo", "handled");
    const auto objects = lines();
    ASSERT_EQ(objects.size(), 2u);
    // The quotes around the message name are escaped inside the JSON string, so the search text
    // needs a backslash before each.
    EXPECT_NE(objects[0].find("\"warning\":\"the module does not handle \\\"NoSuchMessage\\\" (MethodNotFoundError)\""),
              std::string::npos)
        << objects[0];
    // For a handled message the member is left out altogether, not written as an empty string.
    EXPECT_EQ(objects[1].find("warning"), std::string::npos);
}

TEST_F(TraceTest, TheJsonFormatPrintsOneObjectPerRecordOnceItIsComplete) {
    TraceOptions options;
    options.format = TraceOptions::Format::Json;
    print(options);
    // The payload holds line breaks on purpose. They must be escaped in the JSON, because a raw
    // one would make lines() split the record and the count of two below would fail.
    h.send("Send", sendSpec("Applet", "K3Container_BL", "TabClicked", "<data>\n  <index>3</index>\n</data>"));
    const auto printed = lines();
    const auto trace = h.host().trace();
    ASSERT_EQ(printed.size(), trace.size());
    ASSERT_EQ(printed.size(), 2u);
    std::vector<Json::Value> objects;
    for (const auto& line : printed) {
        Json::Value v;
        std::string errors;
        // newCharReader() hands over ownership of the reader, so it is kept in a unique_ptr.
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        ASSERT_TRUE(reader->parse(line.data(), line.data() + line.size(), &v, &errors)) << line << errors;
        objects.push_back(v);
    }
    // The record the module sent is complete first; the delivery that caused it after its reply.
    const Json::Value& sent = objects[0];
    const Json::Value& delivery = objects[1];
    EXPECT_EQ(sent["direction"].asString(), "out");
    EXPECT_EQ(sent["message"].asString(), "TabClicked");
    EXPECT_EQ(sent["targetID"].asString(), "K3Container_BL");
    EXPECT_EQ(sent["payload"].asString(), "<data>\n  <index>3</index>\n</data>");
    EXPECT_EQ(sent["reply"].asString(), "");
    EXPECT_EQ(sent["receiver"].asString(), "K3Container_BL");
    // "within" holds the sequence number of the delivery during which the module sent the message.
    // The outer delivery was caused by no other record, so it has no such member at all.
    EXPECT_EQ(sent["within"].asUInt64(), delivery["seq"].asUInt64());
    EXPECT_EQ(delivery["direction"].asString(), "in");
    EXPECT_EQ(delivery["message"].asString(), "Send");
    // The receiver's reply was empty, so only the echo module's own prefix remains.
    EXPECT_EQ(delivery["reply"].asString(), "sent:");
    EXPECT_FALSE(delivery.isMember("within"));
    EXPECT_TRUE(delivery["logged"].asBool());
}

TEST_F(TraceTest, RecordsWithLoggingOffShowNoPayloadOrReplyInEitherFormat) {
    for (auto format : {TraceOptions::Format::Text, TraceOptions::Format::Json}) {
        const bool json = format == TraceOptions::Format::Json;
        SCOPED_TRACE(json ? "json" : "text");
        restart();
        TraceOptions options;
        options.format = format;
        print(options);
        // The two trailing false arguments set this send apart. The next one leaves them at their
        // defaults and is logged as usual.
        h.send("Send", sendSpec("Applet", "K3Container_BL", "ProxyDataBroadcast",
                                "<proxy-password>hunter2</proxy-password>", false, false));
        h.send("Send", sendSpec("Applet", "K3Container_BL", "TabClicked", "<data><index>3</index></data>"));
        h.host().setTraceStream(nullptr);
        // Only the module's own records: the echo module's "Send" request carries the text too.
        std::string printed;
        for (const auto& line : lines()) {
            const std::string text = line.substr(line.find_first_not_of(' '));
            // A JSON record is recognised by its direction member, a text record by its first
            // word. rfind() with position 0 looks only at the start of the string, so an "out "
            // further along doesn't count.
            if (json ? text.find("\"direction\":\"out\"") != std::string::npos : text.rfind("out ", 0) == 0)
                printed += text + "\n";
        }
        EXPECT_EQ(printed.find("hunter2"), std::string::npos) << printed;
        if (json) {
            EXPECT_NE(printed.find("\"logged\":false"), std::string::npos) << printed;
            // The second record keeps its payload, which shows that hiding works record by record
            // and not for the whole trace.
            EXPECT_NE(printed.find("\"payload\":\"<data><index>3</index></data>\""), std::string::npos) << printed;
        } else {
            EXPECT_NE(printed.find("ProxyDataBroadcast from K3Container_UINative/1.0 payload: (not logged)"),
                      std::string::npos)
                << printed;
            EXPECT_NE(printed.find("payload: <data><index>3</index></data>"), std::string::npos) << printed;
        }
        // Logging off hides the reply as well as the payload.
        std::istringstream records(printed);
        std::string record;
        while (std::getline(records, record)) {
            // Other records may well show a reply, so only the unlogged one is checked. In JSON
            // the member must be missing; in text the empty reply must not be printed either.
            if (record.find("ProxyDataBroadcast") == std::string::npos) continue;
            EXPECT_EQ(record.find(json ? "\"reply\"" : "reply: \"\""), std::string::npos) << record;
        }
    }
    // The stand-in still gets the whole record.
    EXPECT_EQ(h.standIn("K3Container_BL").last("ProxyDataBroadcast")->xmlData,
              "<proxy-password>hunter2</proxy-password>");
}
