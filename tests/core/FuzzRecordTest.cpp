// The boundary fuzzer's input form, which the tests' records are written in as
// its seeds: what is written reads back as the same record.
#include "core/MessageHandler.h"
#include "fuzz/FuzzRecord.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::vector<std::string>& names() {
    static const std::vector<std::string> all = MessageHandler().names();
    return all;
}

k3fuzz::FuzzInput roundTrip(const k3fuzz::FuzzInput& input) {
    const std::string bytes = k3fuzz::encode(input, names());
    return k3fuzz::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), names());
}

k3fuzz::FuzzStep recordStep(const k3fuzz::FuzzRecord& r) {
    k3fuzz::FuzzStep step;
    step.record = r;
    return step;
}

TEST(FuzzRecord, AScenarioReadsBackAsWritten) {
    k3fuzz::FuzzRecord handled;
    handled.name = "ShowAlert";
    handled.payload = "<AlertData><isModal>true</isModal></AlertData>";
    handled.replies = {{"<undefined/>"}, {""}, {"true"}};  // "" answers null
    handled.replies[0].late = true;
    handled.replies[1].finalize = true;
    handled.replies[1].late = true;
    handled.replies.push_back({"<big/>"});
    handled.replies.back().oversized = true;
    handled.replies.push_back({"\x1F<a/>"});  // a text that begins like options keeps its byte
    handled.source = 3;
    handled.isAsync = true;
    handled.hasRequestID = true;
    k3fuzz::FuzzRecord unknown;  // a name the module does not handle travels as text
    unknown.name = "NoSuchMessage";
    unknown.payload = "<data/>";
    unknown.version = 1;
    unknown.mainThread = true;
    unknown.isMsgExternal = true;
    unknown.secondThread = true;
    k3fuzz::FuzzRecord bare;
    bare.name = "Quit";
    // A name whose index is the step mark itself still reads back.
    k3fuzz::FuzzRecord marked;
    marked.name = names().at(k3fuzz::kStepMark);
    marked.payload = "<x/>";
    k3fuzz::FuzzStep answer;
    answer.kind = k3fuzz::FuzzStep::Kind::Answer;
    answer.receiver = "K3Prefs_CoreExt";
    answer.message = "GetValue";
    answer.text = "false";
    k3fuzz::FuzzStep commandLine;
    commandLine.kind = k3fuzz::FuzzStep::Kind::CommandLine;
    commandLine.message = "closeWindow";
    commandLine.text = "true";
    k3fuzz::FuzzStep service;
    service.kind = k3fuzz::FuzzStep::Kind::Service;

    k3fuzz::FuzzInput input;
    input.fresh = true;
    input.life = k3fuzz::kStartedUp | k3fuzz::kSignedIn | k3fuzz::kAvatar;
    input.failingAllocation = 0x1E1E;  // bytes that are the step mark stay the header's
    input.steps = {commandLine, answer, recordStep(handled), service, recordStep(unknown), recordStep(bare),
                   recordStep(marked)};
    const k3fuzz::FuzzInput back = roundTrip(input);
    EXPECT_TRUE(back.fresh);
    EXPECT_EQ(back.life, input.life);
    EXPECT_EQ(back.failingAllocation, 0x1E1Eu);
    ASSERT_EQ(back.steps.size(), input.steps.size());
    for (size_t i = 0; i < input.steps.size(); ++i) {
        SCOPED_TRACE(i);
        const k3fuzz::FuzzStep& want = input.steps[i];
        const k3fuzz::FuzzStep& got = back.steps[i];
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.receiver, want.receiver);
        EXPECT_EQ(got.message, want.message);
        EXPECT_EQ(got.text, want.text);
        const k3fuzz::FuzzRecord& r = want.record;
        EXPECT_EQ(got.record.name, r.name);
        EXPECT_EQ(got.record.payload, r.payload);
        EXPECT_EQ(got.record.replies, r.replies);
        EXPECT_EQ(got.record.version, r.version);
        EXPECT_EQ(got.record.source, r.source);
        EXPECT_EQ(got.record.isAsync, r.isAsync);
        EXPECT_EQ(got.record.mainThread, r.mainThread);
        EXPECT_EQ(got.record.hasRequestID, r.hasRequestID);
        EXPECT_EQ(got.record.isMsgExternal, r.isMsgExternal);
        EXPECT_EQ(got.record.secondThread, r.secondThread);
    }
}

// The seeds written before options and lives existed read as they did: the
// running or a fresh, merely started module, every record from the main thread.
TEST(FuzzRecord, InputsWithoutOptionsReadAsBefore) {
    const size_t quit = std::find(names().begin(), names().end(), "Quit") - names().begin();
    const char fields[] = "<p/>\0<r/>\0\0true";
    const std::string bytes = std::string("\x01\x00\x00\x1E", 4) + static_cast<char>(quit) + '\x01' +
                              std::string(fields, sizeof(fields) - 1);
    const k3fuzz::FuzzInput in = k3fuzz::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), names());
    EXPECT_TRUE(in.fresh);
    EXPECT_EQ(in.life, 0);
    ASSERT_EQ(in.steps.size(), 1u);
    const k3fuzz::FuzzRecord& r = in.steps[0].record;
    EXPECT_EQ(r.name, "Quit");
    EXPECT_EQ(r.payload, "<p/>");
    EXPECT_FALSE(r.secondThread);
    const std::vector<k3fuzz::FuzzReply> replies = {{"<r/>"}, {""}, {"true"}};
    EXPECT_EQ(r.replies, replies);
    EXPECT_EQ(k3fuzz::encode(in, names()), bytes);
}

// Text that holds the step mark loses only the mark: the steps stay apart.
TEST(FuzzRecord, TheStepMarkInATextDoesNotSplitTheStep) {
    k3fuzz::FuzzRecord r;
    r.name = "ShowAlert";
    r.payload = "<a>\x1E</a>";
    k3fuzz::FuzzInput input;
    input.steps = {recordStep(r), recordStep(r)};
    const k3fuzz::FuzzInput back = roundTrip(input);
    ASSERT_EQ(back.steps.size(), 2u);
    EXPECT_EQ(back.steps[1].record.payload, "<a></a>");
}

} // namespace
