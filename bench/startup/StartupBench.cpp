// Start-up through the host stand-in: the built module loaded and initialised,
// "PreTSRCStartedUp" delivered with the window shown, until the module
// broadcasts "any.tsrc.app.StartedUp" (the desktop-service stand-in launched and
// answered, the document ready), beside a bare host start without the module's
// start-up. Wall-clock time: the service is a process of its own. The resident
// memory after the first start-up is reported as counters. Run by hand:
//   build/k3bench_startup
#include "host/Host.h"
#include "host/WebUI.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// This process's resident set, in bytes.
double residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// A host as k3host sets one up: its own data folder as system root and home,
// the desktop-service stand-in installed, web views that report their document.
std::unique_ptr<k3host::Host> makeHost() {
    auto host = std::make_unique<k3host::Host>(k3host::HostOptions{});
    host->log().setStream(nullptr);
    host->webUI().setReportsDocumentReady(true);
    auto& settings = k3platform::settings();
    settings.systemRoot = host->dataFolder() + "/root";
    settings.homeFolder = host->dataFolder() + "/home";
    std::filesystem::create_directories(settings.systemRoot);
    std::filesystem::create_directories(settings.homeFolder);
    host->installService(k3host::Host::desktopCommonFolder());
    const std::string ownSocket = "--hostSocket=" + host->services().socketPath();
    k3platform::setProcessTableFilter([ownSocket](pid_t pid) {
        std::string arguments;
        return k3platform::processArgumentArea(pid, arguments) && arguments.find(ownSocket) != std::string::npos;
    });
    return host;
}

bool sentStartedUp(const k3host::Host& host) {
    for (const auto& entry : host.trace()) {
        if (entry.direction == k3host::Direction::FromModule && entry.message.message == "any.tsrc.app.StartedUp") {
            return true;
        }
    }
    return false;
}

bool pumpUntil(k3host::Host& host, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (host.pump() > 0) continue;
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

void stopHost(k3host::Host& host) {
    k3platform::Clock::useVirtualTime(false);  // the module's bounded waits must end
    host.stop();
    k3platform::setProcessTableFilter(nullptr);
    k3platform::RunLoop::main().clear();
}

// The host started, then the start-up with the window shown until the module
// announces it. Registered first: its first round is the first load of the
// module, where the resident memory is taken.
void StartUpToVisibleWindow(benchmark::State& state) {
    k3platform::RunLoop::main().bindToCurrentThread();
    double before = 0, after = 0;
    bool measured = false;
    for (auto _ : state) {
        const double baseline = residentBytes();
        auto host = makeHost();
        k3platform::Clock::useVirtualTime(true);
        if (!host->start()) {
            state.SkipWithError("the module did not start");
            break;
        }
        host->sendToModule("PreTSRCStartedUp", host->commandLineXml(), "Core");
        if (!pumpUntil(*host, [&] { return sentStartedUp(*host); })) {
            state.SkipWithError("no any.tsrc.app.StartedUp within 10 s");
            break;
        }
        state.PauseTiming();
        if (!measured) {
            before = baseline;
            after = residentBytes();
            measured = true;
        }
        stopHost(*host);
        host.reset();
        state.ResumeTiming();
    }
    state.counters["rss_MB"] = after / 1e6;
    state.counters["rss_growth_MB"] = (after - before) / 1e6;
}
BENCHMARK(StartUpToVisibleWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The plain calls start-up rests on: the host alone (data folder, service
// stand-in, the module loaded and initialised), then stopped.
void BareHostStart(benchmark::State& state) {
    k3platform::RunLoop::main().bindToCurrentThread();
    for (auto _ : state) {
        auto host = makeHost();
        k3platform::Clock::useVirtualTime(true);
        if (!host->start()) {
            state.SkipWithError("the module did not start");
            break;
        }
        state.PauseTiming();
        stopHost(*host);
        host.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BareHostStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
