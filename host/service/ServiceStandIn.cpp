// Stand-in for the desktop service ("Orbel Desktop Service") and its broker
// ("OrbelIPCBroker"). It connects to the host's socket named by --hostSocket=PATH,
// introduces itself, takes its behaviour from the host's answer, reports its
// start and answers pings. It exits when the host closes the socket, so no
// stand-in outlives the host. The broker that a service starts is told the
// service's process ID (--servicePid=PID) and ends when that service ends,
// however it ended; a broker started without it runs until the host goes.
// Other arguments (the module passes the UI's command line and
// --waitForRegistration=true) are accepted and ignored.
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

extern char** environ;

namespace {
constexpr const char* kRole = K3_SERVICE_ROLE;

bool writeLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Reads one line; false at the end of the stream.
bool readLine(int fd, std::string& buffer, std::string& line) {
    for (;;) {
        const auto nl = buffer.find('\n');
        if (nl != std::string::npos) {
            line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            return true;
        }
        char chunk[256];
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

int connectTo(const std::string& path) {
    sockaddr_un addr{};
    if (path.empty() || path.size() >= sizeof(addr.sun_path)) return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // The host opens its socket before anything can launch us; a short grace only.
    for (int attempt = 0; attempt < 25; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
        ::close(fd);
        const timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return -1;
}

// The broker lies beside the service's own executable.
void launchBroker(const std::string& socketArg) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return;
    self[n] = '\0';
    std::string path(self);
    path = path.substr(0, path.rfind('/') + 1) + "OrbelIPCBroker";
    if (::access(path.c_str(), X_OK) != 0) return;
    std::string name = "OrbelIPCBroker";
    std::string arg = socketArg;
    std::string service = "--servicePid=" + std::to_string(::getpid());
    char* argv[] = {name.data(), arg.data(), service.data(), nullptr};
    pid_t pid;
    ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
}
} // namespace

int main(int argc, char** argv) {
    std::string socketPath;
    pid_t servicePid = 0;
    const std::string prefix = "--hostSocket=";
    const std::string servicePrefix = "--servicePid=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(prefix, 0) == 0) socketPath = arg.substr(prefix.size());
        if (arg.rfind(servicePrefix, 0) == 0) servicePid = std::atoi(arg.c_str() + servicePrefix.size());
    }
    if (socketPath.empty()) return 2;
    // A service's broker goes with its service: the kernel ends it when its
    // parent ends, and a service that ended before this took effect has
    // already left it to another parent.
    if (servicePid > 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != servicePid) return 0;
    }
    // The broker is reaped by nobody else.
    std::signal(SIGCHLD, SIG_IGN);

    const int fd = connectTo(socketPath);
    if (fd < 0) return 2;
    const std::string pid = std::to_string(::getpid());
    if (!writeLine(fd, std::string("hello ") + kRole + " " + pid)) return 2;
    std::string buffer, line, mode = "normal";
    if (!readLine(fd, buffer, line)) return 0;
    if (line.rfind("mode ", 0) == 0) mode = line.substr(5);

    const bool isService = std::strcmp(kRole, "service") == 0;
    if (isService) {
        if (mode == "exit") return 1;
        launchBroker(prefix + socketPath);
        if (mode != "silent" && !writeLine(fd, "started " + pid)) return 2;
    }
    while (readLine(fd, buffer, line)) {
        if (!isService || line != "ping") continue;
        if (mode == "crash") {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::abort();
        }
        if (mode == "normal") writeLine(fd, "pong");
    }
    return 0;
}
