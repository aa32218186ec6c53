// Named notifications, delivered synchronously on the posting thread to the
// observers of that name (and, when an observer names one, of that sender).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace k3platform {

inline constexpr const char* kAppDidBecomeActive = "NSApplicationDidBecomeActiveNotification";
inline constexpr const char* kAppDidResignActive = "NSApplicationDidResignActiveNotification";
inline constexpr const char* kAppDidChangeScreenParameters = "NSApplicationDidChangeScreenParametersNotification";
inline constexpr const char* kAppWillTerminate = "NSApplicationWillTerminateNotification";
inline constexpr const char* kWindowWillClose = "NSWindowWillCloseNotification";
inline constexpr const char* kWindowDidChangeBackingProperties = "NSWindowDidChangeBackingPropertiesNotification";
inline constexpr const char* kWorkspaceActiveSpaceDidChange = "NSWorkspaceActiveSpaceDidChangeNotification";
inline constexpr const char* kPopoverCloseReasonKey = "NSPopoverCloseReasonKey";

struct Notification {
    std::string name;
    const void* sender = nullptr;
    std::map<std::string, std::string> userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = uint64_t;

    // The application's default centre and the workspace's own centre.
    static NotificationCenter& defaultCenter();
    static NotificationCenter& workspaceCenter();

    // A null sender observes every sender.
    Token addObserver(const std::string& name, const void* sender, Observer observer);
    void removeObserver(Token token);
    void post(const std::string& name, const void* sender = nullptr,
              std::map<std::string, std::string> userInfo = {});
    size_t observerCount(const std::string& name) const;
    void removeAll();

private:
    struct Entry {
        std::string name;
        const void* sender;
        Observer observer;
    };
    mutable std::mutex m_mutex;
    std::map<Token, Entry> m_entries;
    Token m_next = 1;
};

} // namespace k3platform
