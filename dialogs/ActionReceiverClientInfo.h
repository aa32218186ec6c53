// The reply route of a UI record: the applet that receives the message of its
// button, link or row.
#pragma once

#include <string>

struct ActionReceiverClientInfo {
    std::string id;          // becomes the target ID of the reply message
    std::string version;
    std::string instanceId;
};
