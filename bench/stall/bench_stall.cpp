// The window's handlers against a device that takes no bytes (output stopped
// on its terminal), headless with the simulator: how long the GUI thread is
// held by a menu command and by a disconnect, with the link's own frames
// already waiting on the device, as median and maximum over the tries.
//
//   bench_stall [TRIES]     (default 20)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "sim/kolt4sim.h"
#include "slip/packet.h"
#include "tarnlink/monitor.h"
#include "tarnlink/monitor_probe.h"

using namespace tarnlink;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s median %6.1f ms, max %6.1f ms (%zu tries)\n", what, ms[ms.size() / 2], ms.back(), ms.size());
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int tries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::string error;
    auto dev = sim::Kolt4Sim::start({}, &error);
    if (!dev) {
        std::fprintf(stderr, "bench_stall: %s\n", error.c_str());
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / ("tarnlink-bench-stall-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = dev->slavePath();

    tk::setScale(1.2f);
    tk::App app(APP_ID);
    Preferences prefs(dir / "preferences.json");
    prefs.load();
    auto mon = std::make_unique<Monitor>(app, prefs, [path] {
        return serial::ListResult{{{path, true, "0483", "A26A", ""}}, {}};
    });
    mon->layout();
    const MonitorProbe parts(*mon);  // what the window does not show to its program
    parts.ports().pick(path);
    // The loop's posted events, until `done` or a bound.
    auto pumpUntil = [&](auto done) {
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (!done() && Clock::now() < end) {
            app.runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };

    // The failure lines of the writes would only fill the output.
    std::fflush(stdout);
    const int out = dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
    std::vector<double> disconnectMs, commandMs;
    for (int i = 0; i < tries; ++i) {
        dev->setStalled(true);
        mon->toggleConnection();
        if (!pumpUntil([&] { return mon->connection().connected(); })) break;
        // The keep-alive and the clock-set wait on the device now.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

        Clock::time_point t0 = Clock::now();
        parts.commands().items()[0].action();  // Temperature
        commandMs.push_back(msSince(t0));

        t0 = Clock::now();
        mon->toggleConnection();  // ✕
        disconnectMs.push_back(msSince(t0));
        mon->connection().awaitClosed(std::chrono::seconds(2));
        dev->setStalled(false);
    }
    dup2(out, STDOUT_FILENO);
    ::close(out);
    fs::remove_all(dir);
    if (static_cast<int>(disconnectMs.size()) < tries) {
        std::fprintf(stderr, "bench_stall: could not connect to the simulator\n");
        return 1;
    }
    report("stalled device, frames waiting: disconnect (✕)", disconnectMs);
    report("stalled device, frames waiting: menu command (Temperature)", commandMs);
    std::fflush(stdout);
    std::_Exit(0);
}
