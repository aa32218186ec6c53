/*
 * Looks up a reply by message name and keeps a log of what was received. receive() logs first and
 * then answers, so an answer function already finds its own message in the log. One mutex guards
 * the tables and the log; the getters return copies.
 */
#include "host/StandIn.h"

namespace k3host {

StandIn::StandIn(std::string targetType, std::string id, std::string version)
    : m_targetType(std::move(targetType)), m_id(std::move(id)), m_version(std::move(version)) {}

void StandIn::on(const std::string& message, const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_answers[message] = [text](const HostMessage&) -> Reply { return text; };
    // m_fixed mirrors the plain-text entries of m_answers, as a stored function cannot be asked
    // for its text. Both change under one lock.
    m_fixed[message] = text;
}

void StandIn::on(const std::string& message, Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answers[message] = std::move(answer);
    // The name no longer has a fixed text, so fixedAnswers() must stop listing it.
    m_fixed.erase(message);
}

std::map<std::string, std::string> StandIn::fixedAnswers() const {
    std::lock_guard lock(m_mutex);
    return m_fixed;
}

void StandIn::noReply(const std::string& message) {
    // Differs from an empty text, which is a reply. Going through on() also removes a fixed text.
    on(message, [](const HostMessage&) -> Reply { return std::nullopt; });
}

void StandIn::otherwise(Answer answer) {
    std::lock_guard lock(m_mutex);
    m_otherwise = std::move(answer);
}

Reply StandIn::receive(const HostMessage& message) {
    record(message);
    return answer(message);
}

void StandIn::record(const HostMessage& message) {
    std::lock_guard lock(m_mutex);
    m_received.push_back(message);
}

Reply StandIn::answer(const HostMessage& message) const {
    // A copy, so that a later on() or otherwise() cannot replace the function while it runs.
    Answer chosen;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_answers.find(message.message);
        if (it != m_answers.end()) chosen = it->second;
        else chosen = m_otherwise;
    }
    // Called without the lock: an answer may send further messages through the host.
    if (!chosen) return std::string();
    return chosen(message);
}

std::vector<HostMessage> StandIn::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<HostMessage> StandIn::received(const std::string& message) const {
    std::lock_guard lock(m_mutex);
    std::vector<HostMessage> out;
    for (const auto& m : m_received)
        if (m.message == message) out.push_back(m);
    return out;
}

size_t StandIn::count(const std::string& message) const { return received(message).size(); }

std::optional<HostMessage> StandIn::last(const std::string& message) const {
    std::lock_guard lock(m_mutex);
    // Searches from the back, where record() appends, so the newest match comes first.
    for (auto it = m_received.rbegin(); it != m_received.rend(); ++it)
        if (it->message == message) return *it;
    return std::nullopt;
}

void StandIn::clearReceived() {
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

} // namespace k3host
