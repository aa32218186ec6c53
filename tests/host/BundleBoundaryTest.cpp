// The built module bundle in the host stand-in: the entry points, the reply and
// release convention and the log callback, through the real boundary.
#include "support/HostHarness.h"

#include <gtest/gtest.h>

#include <string>

using k3host::HostMessage;

namespace {

// Calls processMessage directly, for structures the host itself never builds.
std::string callRaw(k3host::Host& host, const MessageStruct* wire, bool& releaseGiven) {
    FreeReplyFn release = nullptr;
    const char* reply = host.module().processMessage(wire, &release);
    releaseGiven = release != nullptr;
    std::string text = reply ? reply : "(null)";
    if (reply && release) release(reply);
    return text;
}

} // namespace

TEST(BundleBoundary, LoadsTheBuiltBundleWithAllNineExports) {
    k3test::HarnessOptions o;
    o.start = false;
    k3test::HostHarness h(o);
    ASSERT_TRUE(h.host().load()) << h.host().error();
    EXPECT_EQ(h.host().module().missingGlobals(), "");
    ASSERT_NE(h.host().module().moduleName, nullptr);
    EXPECT_STREQ(*static_cast<const char* const*>(h.host().module().moduleName), "k3containerUI");

    // Not initialised (or finalised by an earlier test): the empty text, no release function.
    k3host::WireMessage wire(HostMessage{});
    bool releaseGiven = true;
    EXPECT_EQ(callRaw(h.host(), wire.get(), releaseGiven), "");
    EXPECT_FALSE(releaseGiven);
}

TEST(BundleBoundary, AnswersThroughProcessMessageAndLogsThroughTheHost) {
    k3test::HostHarness h;
    ASSERT_TRUE(h.started()) << h.host().error();
    EXPECT_TRUE(h.logged("intialization complete"));
    bool sawModuleLine = false;
    for (const auto& e : h.host().log().entries())
        if (e.module == "k3containerUI" && e.category == "k3containerUIexternal") sawModuleLine = true;
    EXPECT_TRUE(sawModuleLine);

    EXPECT_EQ(h.send("NoSuchMessageName"), "MethodNotFoundError");
    auto trace = h.host().trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(trace.back().releaseGiven);

    // A structure with a null string pointer is refused, with nothing to release.
    HostMessage m;
    m.message = "NoSuchMessageName";
    k3host::WireMessage wire(m);
    MessageStruct broken = *wire.get();
    broken.message = nullptr;
    bool releaseGiven = true;
    EXPECT_EQ(callRaw(h.host(), &broken, releaseGiven), "InvalidArguments");
    EXPECT_FALSE(releaseGiven);

    h.host().stop();
    EXPECT_EQ(callRaw(h.host(), wire.get(), releaseGiven), "");
    EXPECT_EQ(h.host().outstandingReplies(), 0);
}

// A payload over 16 MiB is refused before anything parses it (a few small
// elements per byte cost the parser tens of bytes each), answered as a broken
// structure is, with a warning; one of exactly 16 MiB still reaches its handler.
TEST(BundleBoundary, RefusesPayloadsOverSixteenMebibytesBeforeParsing) {
    k3test::HostHarness h;
    ASSERT_TRUE(h.started()) << h.host().error();
    constexpr size_t kLimit = 16u * 1024 * 1024;

    std::string atLimit(kLimit, ' ');
    atLimit.replace(0, 4, "<r/>");
    EXPECT_EQ(h.send("NoSuchMessageName", atLimit), "MethodNotFoundError");

    std::string small;
    while (small.size() < 20u * 1024 * 1024) small += "<a>1</a>";
    const std::string payloads[] = {"<AlertData>" + small + "</AlertData>", atLimit + " "};
    for (const std::string& payload : payloads) {
        h.host().log().clear();
        EXPECT_EQ(h.send("ShowAlert", payload), "InvalidArguments");
        h.pump();
        EXPECT_TRUE(h.standIn("K3Container_UICore").received("ShowAlert").empty());
        EXPECT_FALSE(h.logged("Inside: ShowAlert"));
        int warnings = 0;
        for (const auto& e : h.host().log().entries())
            if (e.level == 40 && e.text.find("ShowAlert") != std::string::npos &&
                e.text.find(std::to_string(payload.size())) != std::string::npos)
                ++warnings;
        EXPECT_EQ(warnings, 1);
    }
    EXPECT_EQ(h.host().outstandingReplies(), 0);
}
