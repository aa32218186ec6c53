/*
 * Runs a program through spawnProcess, waits for it and packs the outcome into a ToolRun; the
 * disk-image entry point only supplies the configured path.
 */
#include "platform/DiskImage.h"

#include "platform/Process.h"
#include "platform/Settings.h"

namespace k3platform {

ToolRun runTool(const std::string& path, const std::vector<std::string>& arguments, bool captureOutput) {
    ToolRun run;
    SpawnOptions options;
    options.wait = true;
    if (captureOutput) options.captureOutput = &run.output;
    SpawnResult result = spawnProcess(path, arguments, options);
    run.started = result.started;
    // A tool that never started keeps -1, so started must be checked first.
    if (result.started) run.exitStatus = result.terminationStatus;
    return run;
}

ToolRun runDiskImageTool(const std::vector<std::string>& arguments, bool captureOutput) {
    return runTool(settings().diskImageToolPath, arguments, captureOutput);
}

} // namespace k3platform
