// Handlers that show or send what their payload describes, given a payload
// they cannot use (one that does not parse, or another record than theirs),
// through processMessage with the main window up: nothing appears on screen,
// nothing is sent, a warning names the handler, and the reply is the one the
// handler gives for failure.
#include "WindowControllerFixture.h"

#include "platform/Alert.h"
#include "platform/ScreenDump.h"
#include "support/XmlTree.h"

#include <optional>

namespace k3test {
namespace {

struct UnusablePayloadTest : WindowControllerTest {};

struct Row {
    const char* name;
    // A well-formed payload with another root; none for handlers whose payload names no root.
    std::optional<std::string> otherRecord;
    std::string failure;  // an XML reply as XmlTree describes it
    std::string sender = "K3Container_BL";
};

} // namespace

TEST_F(UnusablePayloadTest, NothingIsShownOrSentForAPayloadTheHandlerCannotUse) {
    const std::string alertLike = "<AlertText><alertText>Disk full</alertText><okText>OK</okText>"
                                  "<isModal>true</isModal><type>modal</type><title>t</title><message>m</message>"
                                  "<iconType>badge</iconType><showCount>true</showCount><count>7</count></AlertText>";
    const Row rows[] = {
        {"ShowAlert", alertLike, "false"},
        {"ShowContinueOfflineBar", alertLike, "false"},
        {"ShowIdxErrorDialog", alertLike, "false"},
        {"ShowAlertWithList", "<AlertData><type>modal</type><title>t</title></AlertData>", "false"},
        {"ShowTrayNotification", "<AlertData><title>t</title><message>m</message></AlertData>", "false"},
        {"ShowStatusBar", "<AlertData><message>m</message><progress>5</progress></AlertData>", "false"},
        {"UpdateDock", "<NotificationIconData><showCount>true</showCount><count>7</count></NotificationIconData>",
         "false"},
        {"ChangeNotificationIcon", "<Dock><iconType>sync</iconType><showCount>true</showCount><count>7</count></Dock>",
         "false"},
        {"ProxyDialogSubmitClick", std::nullopt, "false", "K3Container_UICore"},
        {"ShowAuthenticationPrompt", std::nullopt, "data(status=failed,username=,password=)"},
    };
    pump();
    const std::string screenBefore = k3platform::dumpScreen();
    for (const Row& row : rows) {
        std::vector<std::string> payloads = {"<AlertData><alertText>cut off", "not xml",
                                             "<!DOCTYPE AlertData><AlertData><alertText>x</alertText></AlertData>"};
        if (row.otherRecord) payloads.push_back(*row.otherRecord);
        for (const std::string& payload : payloads) {
            SCOPED_TRACE(std::string(row.name) + " with " + payload);
            h->host().clearTrace();
            h->host().log().clear();
            const uint64_t sessions = k3platform::ModalSessions::sessionsStarted();
            const std::string reply = deliverInProcess(row.name, payload, row.sender);
            EXPECT_EQ(reply.rfind('<', 0) == 0 ? XmlTree::describe(reply) : reply, row.failure);
            pump();
            EXPECT_TRUE(h->sent().empty()) << h->sent().front().message;
            EXPECT_EQ(k3platform::ModalSessions::sessionsStarted(), sessions);
            EXPECT_EQ(k3platform::dumpScreen(), screenBefore);
            int warnings = 0;
            for (const auto& line : h->host().log().entries())
                if (line.level == 40 && line.text.rfind(std::string(row.name) + " ignored", 0) == 0) ++warnings;
            EXPECT_EQ(warnings, 1);
        }
    }
}

} // namespace k3test
