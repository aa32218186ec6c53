// The disk-image tool (hdiutil on a Mac). Its path is a platform setting
// (diskImageToolPath); tests point it at a small fake that prints the property
// lists the callers parse. It is run with an argument vector, never a shell.
#pragma once

#include <string>
#include <vector>

namespace k3platform {

struct ToolRun {
    bool started = false;
    int exitStatus = -1;  // the exit code (or ending signal) when started
    std::string output;   // whole standard output, when asked for
};

// Runs the disk-image tool with arguments and waits for it to end.
ToolRun runDiskImageTool(const std::vector<std::string>& arguments, bool captureOutput);

// Runs any tool (an absolute path) the same way.
ToolRun runTool(const std::string& path, const std::vector<std::string>& arguments, bool captureOutput);

} // namespace k3platform
