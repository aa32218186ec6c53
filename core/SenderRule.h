// Messages that hand out or change credentials or the account count only when
// they come from the applet that sends them: from any other sender they are
// refused with a level-40 line, and the handler changes nothing.
#pragma once

#include <initializer_list>
#include <string_view>

class MessageObject;

namespace senders {
// The container business-logic applet: sign-in and sign-out.
inline constexpr std::string_view kBusinessLogic = "K3Container_BL";
// The web UI's two applets: the answers of the dialogs and screens it draws.
inline constexpr std::string_view kWebUICore = "K3Container_UICore";
inline constexpr std::string_view kWebUI = "K3Container_UI";
} // namespace senders

// Whether the message's source ID is one of the senders; logs the refusal when not.
bool acceptedFrom(const MessageObject& message, std::initializer_list<std::string_view> senders);
