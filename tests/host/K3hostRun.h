// Runs the built k3host as a child process, as a person or CI would, and keeps
// its exit status, standard output and standard error.
#pragma once

#include <json/json.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace k3test {

struct K3hostRun {
    int status = -1;
    std::string out, err;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One k3host with these arguments; its output goes to outFile and outFile.err
// (read back by wait()). Standard input from inFile, or /dev/null.
class K3hostProcess {
public:
    K3hostProcess(std::vector<std::string> args, std::string outFile,
                  const std::string& exe = std::string(K3_BINARY_DIR) + "/k3host", const std::string& inFile = "")
        : m_outFile(std::move(outFile)) {
        args.insert(args.begin(), "k3host");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string errFile = m_outFile + ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, inFile.empty() ? "/dev/null" : inFile.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    K3hostProcess(const K3hostProcess&) = delete;
    K3hostProcess& operator=(const K3hostProcess&) = delete;
    ~K3hostProcess() { wait(); }

    K3hostRun wait() {
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
            m_run = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(m_outFile), readFile(m_outFile + ".err")};
        }
        return m_run;
    }

private:
    std::string m_outFile;
    pid_t m_pid = -1;
    K3hostRun m_run;
};

// Runs k3host (the built one unless said) with the arguments and waits for it.
inline K3hostRun runK3host(std::vector<std::string> args, const std::string& outFile,
                           const std::string& exe = std::string(K3_BINARY_DIR) + "/k3host",
                           const std::string& inFile = "") {
    return K3hostProcess(std::move(args), outFile, exe, inFile).wait();
}

inline size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each line of the text parsed as one JSON object; false (with the line) when one is not.
inline bool jsonLines(const std::string& text, std::vector<Json::Value>& objects, std::string& bad) {
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    for (const std::string& line : linesOf(text)) {
        Json::Value v;
        std::string errors;
        if (!reader->parse(line.data(), line.data() + line.size(), &v, &errors) || !v.isObject()) {
            bad = line;
            return false;
        }
        objects.push_back(v);
    }
    return true;
}

} // namespace k3test
