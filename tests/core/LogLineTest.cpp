// Outside text in the module's log lines, through processMessage: a sender ID,
// a message name or a payload with a line break, an escape code or bytes that
// are not UTF-8 never makes a second line or reaches the host raw.
#include "support/HostHarness.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::string kForged = "\nERROR k3containerUI forged: line";

bool hasControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

TEST(LogLines, OutsideTextCannotForgeALine) {
    k3test::HostHarness h;
    ASSERT_TRUE(h.started()) << h.host().error();
    h.host().log().setLevel(10);
    h.host().log().setStream(nullptr);
    struct Case {
        std::string name, payload, sender;
    };
    const Case cases[] = {
        // Sender IDs.
        {"EnableQuit", "", "K3Container_BL" + kForged},
        {"EnableQuit", "", "K3Container_BL\xff\xc0" + kForged},
        {"DisableQuit", "", "K3Container_BL" + kForged},
        {"EnablePreferences", "", "K3Container_UICore" + kForged},
        {"DisablePreferences", "", "K3Container_UICore" + kForged},
        {"SigningOut", "", "Analytics_CoreExt" + kForged},
        // Message names.
        {"NoSuch\x1b[2JMessage" + kForged, "", "K3Container_BL"},
        {"NoSuch\xe2\x82Message" + kForged, "", "K3Container_BL"},
        // Payload excerpts.
        {"updateAlwaysUpToDateCheckBox", "<data>on" + kForged + "</data>", "K3Container_UICore"},
        {"TSUiErrorHandler", "<error>x" + kForged + "</error>", "K3Container_UICore"},
        {"HandleMessgeFromGeneralPrefView", "<data>x" + kForged + "</data>", "K3Container_UICore"},
        {"HandleMessageFromAvatar", "not xml" + kForged, "K3Container_UICore"},
        {"UpdateOXMView", "<OxmViewXml><errorType>e" + kForged + "</errorType></OxmViewXml>",
         "K3Container_BL"},
        {"CreateIdxView", "<IdxViewXml><IdxUrl>https://x/" + kForged + "</IdxUrl></IdxViewXml>",
         "K3Container_BL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.host().log().clear();
        h.send(c.name, c.payload, c.sender);
        h.pump();
        bool escaped = false;
        for (const auto& line : h.host().log().entries()) {
            if (line.module == "k3host") continue;
            EXPECT_FALSE(hasControl(line.text)) << line.category << ": " << line.text;
            EXPECT_TRUE(StringUtils::IsValidUTF8(line.text)) << line.category << ": " << line.text;
            if (line.text.find("\\nERROR k3containerUI forged: line") != std::string::npos) escaped = true;
        }
        EXPECT_TRUE(escaped);
    }
}

} // namespace
