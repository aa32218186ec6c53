// The one thread that reaps the children nobody waits for: it sleeps in poll()
// on a process descriptor of each child (and on an event descriptor that wakes
// it for a new child or a stop), and reaps each child that has ended. A child
// whose descriptor cannot be opened is looked at every 100 ms instead.
#include "platform/Process.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace k3platform {
namespace {

constexpr int kLookAgainMs = 100;

class ChildReaper {
public:
    ChildReaper() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~ChildReaper() {
        stop();
        for (const Child& child : m_children)
            if (child.descriptor >= 0) ::close(child.descriptor);
        if (m_wake >= 0) ::close(m_wake);
    }
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    void add(pid_t pid, std::function<void(int)> onEnd) {
        const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        {
            std::lock_guard lock(m_mutex);
            m_children.push_back({pid, descriptor, std::move(onEnd)});
            // A child added while a stop is under way waits for the next start.
            if (!m_thread.joinable() && !m_stopping) m_thread = std::thread([this] { run(); });
        }
        wake();
    }

    void stop() {
        std::thread thread;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            thread = std::move(m_thread);
        }
        wake();
        if (thread.joinable()) thread.join();
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }

private:
    struct Child {
        pid_t pid;
        int descriptor;  // -1: looked at every kLookAgainMs
        std::function<void(int)> onEnd;
    };

    void wake() {
        const uint64_t one = 1;
        ssize_t written = ::write(m_wake, &one, sizeof one);
        (void)written;
    }

    void run() {
        for (;;) {
            std::vector<pollfd> watched{{m_wake, POLLIN, 0}};
            bool lookAgain = false;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping) return;
                for (const Child& child : m_children) {
                    if (child.descriptor >= 0) watched.push_back({child.descriptor, POLLIN, 0});
                    else lookAgain = true;
                }
            }
            if (::poll(watched.data(), watched.size(), lookAgain ? kLookAgainMs : -1) < 0 && errno != EINTR) return;
            uint64_t count = 0;
            while (::read(m_wake, &count, sizeof count) > 0) {
            }
            reapEnded();
        }
    }

    // Reaps every child that has ended; their callbacks run outside the lock.
    void reapEnded() {
        std::vector<std::pair<std::function<void(int)>, int>> ended;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_children.begin(); it != m_children.end();) {
                int status = 0;
                const pid_t reaped = ::waitpid(it->pid, &status, WNOHANG);
                if (reaped == 0 || (reaped < 0 && errno == EINTR)) {
                    ++it;
                    continue;
                }
                // Reaped now, or reaped by someone else already.
                ended.emplace_back(std::move(it->onEnd), reaped == it->pid ? terminationStatus(status) : -1);
                if (it->descriptor >= 0) ::close(it->descriptor);
                it = m_children.erase(it);
            }
        }
        for (auto& [onEnd, status] : ended)
            if (onEnd) onEnd(status);
    }

    const int m_wake;
    std::mutex m_mutex;
    std::vector<Child> m_children;
    std::thread m_thread;
    bool m_stopping = false;
};

ChildReaper& reaper() {
    static ChildReaper instance;
    return instance;
}

} // namespace

void reapInBackground(pid_t pid, std::function<void(int status)> onEnd) {
    if (pid > 0) reaper().add(pid, std::move(onEnd));
}

void stopReaping() { reaper().stop(); }

} // namespace k3platform
