/*
 * Checks a message's source ID against a list of accepted senders and logs a refusal that names
 * them.
 */
#include "core/SenderRule.h"

#include "core/Log.h"
#include "core/MessageObject.h"
#include "utils/LogText.h"

#include <algorithm>
#include <string>

bool acceptedFrom(const MessageObject& message, std::initializer_list<std::string_view> senders) {
    // The match is exact and case-sensitive, and an empty list refuses every message.
    if (std::find(senders.begin(), senders.end(), message.sourceID) != senders.end()) return true;
    std::string allowed;
    for (std::string_view sender : senders) {
        // The separator goes in only after the first name, giving "A or B" for two senders.
        if (!allowed.empty()) allowed += " or ";
        allowed += sender;
    }
    K3Log(kK3Warning, "MessageHandler", "%s from %s refused: it is taken only from %s", logSafe(message.message),
          logSafe(message.sourceID), allowed);
    return false;
}
