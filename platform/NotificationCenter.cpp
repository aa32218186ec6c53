/*
 * Keeps observers in a map keyed by token and calls the matching ones directly from post. Tokens
 * only go up, so the map's order, and with it the order of delivery, is the order of registration.
 * The mutex guards the map but is not held while an observer runs, so observers may add, remove or
 * post themselves.
 */
#include "platform/NotificationCenter.h"

namespace k3platform {

// Both centres outlive observers that unregister during static destruction.
NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* c = new NotificationCenter;
    return *c;
}

NotificationCenter& NotificationCenter::workspaceCenter() {
    static auto* c = new NotificationCenter;
    return *c;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, const void* sender,
                                                          Observer observer) {
    std::lock_guard lock(m_mutex);
    const Token token = m_next++;
    m_entries.emplace(token, Entry{name, sender, std::move(observer)});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(m_mutex);
    m_entries.erase(token);
}

void NotificationCenter::post(const std::string& name, const void* sender, std::map<std::string, std::string> userInfo) {
    const Notification note{name, sender, std::move(userInfo)};
    // Observers are copied out under the lock, so a change to the map during delivery cannot upset
    // the iteration. One added by an observer of this post is not in the list and first hears the
    // next post.
    std::vector<std::pair<Token, Observer>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [token, entry] : m_entries) {
            if (entry.name == name && (!entry.sender || entry.sender == sender)) targets.emplace_back(token, entry.observer);
        }
    }
    // Observers removed by an earlier observer of the same post are skipped.
    for (auto& [token, observer] : targets) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_entries.count(token)) continue;
        }
        observer(note);
    }
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    // The comparison adds 1 or 0; the sender an observer asked for plays no part.
    for (const auto& [token, entry] : m_entries) n += entry.name == name;
    return n;
}

void NotificationCenter::removeAll() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace k3platform
