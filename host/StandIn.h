// One stand-in receiver of the host: a sibling applet, the core, the command
// centre or the process container. It records every message it receives and
// answers from a table of message names, which tests override one line at a time:
//     host.standIn("K3Container_BL").on("isSelfUpdateAvailable", "true");
#pragma once

#include "host/HostMessage.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace k3host {

// A reply that crosses back to the sender; nullopt is "no reply" (a null pointer).
using Reply = std::optional<std::string>;
using Answer = std::function<Reply(const HostMessage&)>;

class StandIn {
public:
    StandIn(std::string targetType, std::string id, std::string version = "1.0");
    virtual ~StandIn() = default;
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    const std::string& targetType() const { return m_targetType; }
    const std::string& id() const { return m_id; }
    const std::string& version() const { return m_version; }

    // Answer a message name with a fixed text, or with a function of the record.
    // A later call for the same name replaces the earlier one.
    void on(const std::string& message, const std::string& text);
    void on(const std::string& message, Answer answer);
    // Answer a message name with no reply at all (a null pointer).
    void noReply(const std::string& message);
    // The answer for names without an entry; by default the empty text.
    void otherwise(Answer answer);
    // The names answered with a fixed text (on(message, text)) and their texts.
    std::map<std::string, std::string> fixedAnswers() const;

    // Records the message, then answers it.
    virtual Reply receive(const HostMessage& message);

    std::vector<HostMessage> received() const;
    std::vector<HostMessage> received(const std::string& message) const;
    size_t count(const std::string& message) const;
    // The newest record of that name, or nullopt.
    std::optional<HostMessage> last(const std::string& message) const;
    void clearReceived();

protected:
    void record(const HostMessage& message);
    Reply answer(const HostMessage& message) const;

private:
    std::string m_targetType;
    std::string m_id;
    std::string m_version;
    mutable std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, std::string> m_fixed;
    Answer m_otherwise;
    std::vector<HostMessage> m_received;
};

} // namespace k3host
