// The host's end of the local socket that the desktop-service stand-ins
// ("Orbel Desktop Service", "OrbelIPCBroker") connect to. The host names the
// socket on their command line (--hostSocket=PATH). Line protocol:
//     process -> host   "hello service <pid>" | "hello broker <pid>", "started <pid>", "pong"
//     host -> process   "mode <behaviour>" (answer to hello), "ping"
// The behaviour a service gets is taken from a queue that tests fill, else the default.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace k3host {

enum class ServiceBehaviour {
    Normal,  // reports its start, answers every ping
    Hang,    // reports its start, never answers a ping
    Crash,   // reports its start, aborts at the first ping
    Silent,  // runs but never reports its start (the acknowledgement times out)
    Exit,    // exits at once with status 1 (never starts)
};
const char* behaviourName(ServiceBehaviour b);
bool parseBehaviour(const std::string& text, ServiceBehaviour& out);

class ServiceHub {
public:
    // Called on the hub's thread, no lock held.
    struct Events {
        std::function<void(int pid)> started;
        std::function<void(int pid)> pong;
    };

    explicit ServiceHub(std::string socketPath);
    ~ServiceHub();
    ServiceHub(const ServiceHub&) = delete;
    ServiceHub& operator=(const ServiceHub&) = delete;

    bool start(Events events);
    void stop();
    bool isRunning() const { return m_thread.joinable(); }
    const std::string& socketPath() const { return m_socketPath; }

    void setDefaultBehaviour(ServiceBehaviour b);
    // Behaviours for the next service processes that connect, in order.
    void queueBehaviour(ServiceBehaviour b);

    // Sends "ping" to every connected service; returns how many got it.
    int ping();

    int helloCount() const;  // services that introduced themselves (brokers not counted)
    int startedCount() const;
    int pingsSent() const;
    int pongCount() const;
    std::vector<int> servicePids() const;  // connected now
    std::vector<int> brokerPids() const;   // connected now

    // Waits, in real time, until pred() holds; the processes run in real time.
    bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) const;

private:
    struct Client {
        std::string buffer;
        std::string role;
        int pid = 0;
    };
    void serve();
    void handleLine(int fd, Client& client, const std::string& line, std::vector<std::function<void()>>& later);
    static bool sendLine(int fd, const std::string& line);

    std::string m_socketPath;
    Events m_events;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_finished{true};
    std::atomic<int> m_delivering{0};  // event callbacks running on the hub's thread
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<int, Client> m_clients;
    std::deque<ServiceBehaviour> m_queue;
    ServiceBehaviour m_default = ServiceBehaviour::Normal;
    int m_hellos = 0, m_started = 0, m_pings = 0, m_pongs = 0;
};

} // namespace k3host
