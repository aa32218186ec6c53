/*
 * Runs a Unix socket server on its own thread, which polls the wake pipe, the listening socket and
 * the connected processes. Incoming bytes are cut into lines; a hello is answered with a
 * behaviour, while started and pong reports become callbacks that run after the lock is released.
 * m_mutex guards the clients, the behaviour queue and the counters, which other threads read and
 * wait on. stop() wakes the thread through the pipe and joins it before it closes the sockets.
 */
#include "host/ServiceHub.h"

#include "platform/RunLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace k3host {
namespace {
struct Named {
    ServiceBehaviour b;
    const char* name;
};
// Used in both directions, so the two functions agree on the names. A new behaviour needs a row
// here, or behaviourName gives it out as "normal".
constexpr Named kBehaviours[] = {{ServiceBehaviour::Normal, "normal"},
                                 {ServiceBehaviour::Hang, "hang"},
                                 {ServiceBehaviour::Crash, "crash"},
                                 {ServiceBehaviour::Silent, "silent"},
                                 {ServiceBehaviour::Exit, "exit"}};
} // namespace

const char* behaviourName(ServiceBehaviour b) {
    for (const auto& n : kBehaviours)
        if (n.b == b) return n.name;
    return "normal";
}

// The match is exact, letter case included; on false, out keeps its old value.
bool parseBehaviour(const std::string& text, ServiceBehaviour& out) {
    for (const auto& n : kBehaviours) {
        if (text == n.name) {
            out = n.b;
            return true;
        }
    }
    return false;
}

ServiceHub::ServiceHub(std::string socketPath) : m_socketPath(std::move(socketPath)) {}

ServiceHub::~ServiceHub() { stop(); }

bool ServiceHub::start(Events events) {
    if (isRunning()) return true;
    // A service that dies mid-write must not take the host with it.
    std::signal(SIGPIPE, SIG_IGN);
    sockaddr_un addr{};
    // The path must leave room for its closing zero byte, which the memcpy below copies along:
    // with the 108 bytes of Linux, 107 characters fit.
    if (m_socketPath.empty() || m_socketPath.size() >= sizeof(addr.sun_path)) return false;
    // Set before the thread exists, because serve() reads m_events without a lock of its own.
    m_events = std::move(events);
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    ::unlink(m_socketPath.c_str());
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(m_listenFd, 16) != 0 ||
        ::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    // Cleared before the thread starts; set inside it, a stop() right after start() could still
    // read true and skip serving the main loop.
    m_finished.store(false);
    m_thread = std::thread([this] {
        serve();
        m_finished.store(true);
    });
    return true;
}

// Must not run on the hub's own thread: it waits for that thread to finish. A second call does
// nothing, since the thread is no longer joinable after the join.
void ServiceHub::stop() {
    if (!isRunning()) return;
    // The value of the byte does not matter; that the pipe becomes readable ends serve().
    char c = 'q';
    (void)!::write(m_wakePipe[1], &c, 1);
    // A delivery under way on the hub's thread may wait for the main loop: keep
    // serving it while the thread winds down, when we are the loop's thread.
    auto& loop = k3platform::RunLoop::main();
    while (!m_finished.load()) {
        if (m_delivering.load() > 0 && loop.isLoopThread()) loop.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_thread.join();
    // The hub's thread is gone by now, but other threads may still call ping() or the getters, so
    // the client table is emptied under the lock.
    std::lock_guard lock(m_mutex);
    // Closing the connections tells every service and broker to exit.
    for (auto& [fd, client] : m_clients) ::close(fd);
    m_clients.clear();
    ::close(m_listenFd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    // The counters and the queued behaviours are not reset, so they carry over to a later start().
    m_listenFd = m_wakePipe[0] = m_wakePipe[1] = -1;
    ::unlink(m_socketPath.c_str());
    m_changed.notify_all();
}

void ServiceHub::setDefaultBehaviour(ServiceBehaviour b) {
    std::lock_guard lock(m_mutex);
    m_default = b;
}

void ServiceHub::queueBehaviour(ServiceBehaviour b) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(b);
}

bool ServiceHub::sendLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    // Never blocks, as callers hold m_mutex. A full socket buffer or a partial send counts as a
    // failure.
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(text.size());
}

int ServiceHub::ping() {
    std::lock_guard lock(m_mutex);
    int sent = 0;
    // A client has no role before its hello, so it gets no ping; brokers are left out as well.
    for (auto& [fd, client] : m_clients)
        if (client.role == "service" && sendLine(fd, "ping")) ++sent;
    m_pings += sent;
    m_changed.notify_all();
    return sent;
}

void ServiceHub::serve() {
    for (;;) {
        // Rebuilt each round: slots 0 and 1 are the wake pipe and the listening socket, the
        // clients follow from 2. A client accepted below is first polled in the next round.
        std::vector<pollfd> fds{{m_wakePipe[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        {
            std::lock_guard lock(m_mutex);
            for (auto& [fd, client] : m_clients) fds.push_back({fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard lock(m_mutex);
                m_clients[fd] = Client{};
            }
        }
        // Callbacks are collected under the lock and run without it, since they may call methods
        // that lock m_mutex, which is not recursive.
        std::vector<std::function<void()>> later;
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            char buf[512];
            ssize_t n = ::recv(fds[i].fd, buf, sizeof(buf), 0);
            std::lock_guard lock(m_mutex);
            auto it = m_clients.find(fds[i].fd);
            if (it == m_clients.end()) continue;
            // Zero means the process closed its end, a negative result an error; both drop the
            // client, with any unfinished line in its buffer.
            if (n <= 0) {
                ::close(it->first);
                m_clients.erase(it);
                m_changed.notify_all();
                continue;
            }
            it->second.buffer.append(buf, static_cast<size_t>(n));
            size_t nl;
            // One read may hold several lines or part of one: "hello ser" waits in the buffer
            // until "vice 42\n" completes it.
            while ((nl = it->second.buffer.find('\n')) != std::string::npos) {
                std::string line = it->second.buffer.substr(0, nl);
                it->second.buffer.erase(0, nl + 1);
                handleLine(it->first, it->second, line, later);
            }
            m_changed.notify_all();
        }
        // Lets stop() see that a callback may be waiting for the main loop.
        m_delivering.fetch_add(1);
        for (auto& f : later) f();
        m_delivering.fetch_sub(1);
    }
}

void ServiceHub::handleLine(int fd, Client& client, const std::string& line,
                            std::vector<std::function<void()>>& later) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "hello") {
        in >> client.role >> client.pid;
        if (client.role == "service") ++m_hellos;
        // Only a service takes from the queue; a broker is told the default and leaves the queue
        // as it is.
        ServiceBehaviour b = m_default;
        if (client.role == "service" && !m_queue.empty()) {
            b = m_queue.front();
            m_queue.pop_front();
        }
        sendLine(fd, std::string("mode ") + behaviourName(b));
    } else if (word == "started" || word == "pong") {
        // Counted once the host has passed it on, so a test that waits for the
        // count never starts its next step with the broadcast still on its way.
        int& count = word == "started" ? m_started : m_pongs;
        const auto& event = word == "started" ? m_events.started : m_events.pong;
        // This is the pid from the hello; a number after "started" is not read. It is 0 if no
        // hello came before.
        const int pid = client.pid;
        later.push_back([this, &count, event, pid] {
            if (event) event(pid);
            std::lock_guard lock(m_mutex);
            ++count;
            m_changed.notify_all();
        });
    }
}

int ServiceHub::helloCount() const {
    std::lock_guard lock(m_mutex);
    return m_hellos;
}
int ServiceHub::startedCount() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}
int ServiceHub::pingsSent() const {
    std::lock_guard lock(m_mutex);
    return m_pings;
}
int ServiceHub::pongCount() const {
    std::lock_guard lock(m_mutex);
    return m_pongs;
}

std::vector<int> ServiceHub::servicePids() const {
    std::lock_guard lock(m_mutex);
    std::vector<int> out;
    for (const auto& [fd, c] : m_clients)
        if (c.role == "service") out.push_back(c.pid);
    return out;
}

std::vector<int> ServiceHub::brokerPids() const {
    std::lock_guard lock(m_mutex);
    std::vector<int> out;
    for (const auto& [fd, c] : m_clients)
        if (c.role == "broker") out.push_back(c.pid);
    return out;
}

bool ServiceHub::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) const {
    // The steady clock keeps the timeout unaffected by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    while (true) {
        // pred() runs unlocked because it may call getters such as startedCount(), which lock
        // m_mutex themselves. It is tested at least once, even with a zero timeout.
        lock.unlock();
        if (pred()) return true;
        lock.lock();
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The 10 ms limit catches a notification sent between the test and the wait, and
        // conditions that nothing here notifies. The wait can therefore overrun the timeout
        // slightly.
        m_changed.wait_for(lock, std::chrono::milliseconds(10));
    }
}

} // namespace k3host
