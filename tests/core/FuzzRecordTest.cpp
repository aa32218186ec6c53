// The boundary fuzzer's input form, which the tests' records are written in as
// its seeds: what is written reads back as the same record.
#include "core/MessageHandler.h"
#include "fuzz/FuzzRecord.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::string>& names() {
    static const std::vector<std::string> all = MessageHandler().names();
    return all;
}

k3fuzz::FuzzRecord roundTrip(const k3fuzz::FuzzRecord& r) {
    const std::string bytes = k3fuzz::encode(r, names());
    return k3fuzz::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), names());
}

TEST(FuzzRecord, ARecordReadsBackAsWritten) {
    k3fuzz::FuzzRecord handled;
    handled.name = "ShowAlert";
    handled.payload = "<AlertData><isModal>true</isModal></AlertData>";
    handled.replies = {"<undefined/>", "", "true"};  // "" answers null
    handled.source = 3;
    handled.isAsync = true;
    handled.hasRequestID = true;
    k3fuzz::FuzzRecord unknown;  // a name the module does not handle travels as text
    unknown.name = "NoSuchMessage";
    unknown.payload = "<data/>";
    unknown.version = 1;
    unknown.mainThread = true;
    unknown.isMsgExternal = true;
    k3fuzz::FuzzRecord bare;
    bare.name = "Quit";
    for (const k3fuzz::FuzzRecord& r : {handled, unknown, bare}) {
        SCOPED_TRACE(r.name);
        const k3fuzz::FuzzRecord back = roundTrip(r);
        EXPECT_EQ(back.name, r.name);
        EXPECT_EQ(back.payload, r.payload);
        EXPECT_EQ(back.replies, r.replies);
        EXPECT_EQ(back.version, r.version);
        EXPECT_EQ(back.source, r.source);
        EXPECT_EQ(back.isAsync, r.isAsync);
        EXPECT_EQ(back.mainThread, r.mainThread);
        EXPECT_EQ(back.hasRequestID, r.hasRequestID);
        EXPECT_EQ(back.isMsgExternal, r.isMsgExternal);
    }
}

} // namespace
