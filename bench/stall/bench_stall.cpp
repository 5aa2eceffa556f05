// The window's handlers against a device that takes no bytes (output stopped
// on its terminal), headless with the simulator: how long the GUI thread is
// held by a disconnect and by a menu command, each with a keep-alive already
// waiting on the device, as median and maximum over the tries.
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

using namespace tarnlink;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s median %6.1f ms, max %6.1f ms (%zu tries)\n", what, ms[ms.size() / 2], ms.back(), ms.size());
}

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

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

    ConnectionState cs;
    tk::setScale(1.2f);
    tk::App app(APP_ID, dir / "preferences.json");
    auto mon = buildMonitor(app, cs, [path] { return serial::ListResult{{{path, true, "0483", "A26A", ""}}, {}}; });
    mon->layout();
    mon->combo->pick(path);

    // A keep-alive stuck on the device, as the worker's would be.
    auto stuckKeepAlive = [&] {
        std::thread t([&] { send(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD, cs.ser); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return t;
    };

    // The failure lines of the writes would only fill the output.
    std::fflush(stdout);
    const int out = dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
    std::vector<double> disconnectMs, commandMs;
    for (int i = 0; i < tries; ++i) {
        dev->setStalled(false);
        mon->toggleConnection();
        if (!cs.connected.load()) break;
        dev->setStalled(true);

        std::thread keepAlive = stuckKeepAlive();
        Clock::time_point t0 = Clock::now();
        mon->menu->items()[0].action();  // Temperature
        commandMs.push_back(msSince(t0));
        keepAlive.join();

        keepAlive = stuckKeepAlive();
        t0 = Clock::now();
        mon->toggleConnection();  // ✕
        disconnectMs.push_back(msSince(t0));
        keepAlive.join();
    }
    dup2(out, STDOUT_FILENO);
    ::close(out);
    fs::remove_all(dir);
    if (static_cast<int>(disconnectMs.size()) < tries) {
        std::fprintf(stderr, "bench_stall: could not connect to the simulator\n");
        return 1;
    }
    report("stalled device, keep-alive waiting: disconnect (✕)", disconnectMs);
    report("stalled device, keep-alive waiting: menu command (Temperature)", commandMs);
    std::fflush(stdout);
    std::_Exit(0);
}
