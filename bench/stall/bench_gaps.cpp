// The GUI thread's longest turn while the link is busy: every handler and
// every pass of the loop's posted work timed, headless with the simulator,
// during a slow open, a menu command to a stalled device, a storm of
// replugs and saves of the preferences to a slow disk. The window is drawn
// between turns, so the longest turn is the longest a frame waits.
//
//   bench_gaps          (the slow open needs the e2e_slow_open library
//                        preloaded, as `make bench` does; without it that
//                        case is skipped)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "sim/kolt4sim.h"
#include "slip/packet.h"
#include "tarnlink/monitor.h"
#include "tarnlink/monitor_probe.h"

using namespace tarnlink;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// The longest single turn measured since the last take().
struct Turns {
    double longestMs = 0;
    template <class F>
    void time(F&& f) {
        const auto t0 = Clock::now();
        f();
        longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    double take() { return std::exchange(longestMs, 0.0); }
};

void report(const char* what, double ms) { std::printf("longest GUI turn, %-52s %7.2f ms\n", what, ms); }

}  // namespace

int main() {
    std::string error;
    auto dev = sim::Kolt4Sim::start({}, &error);
    if (!dev) {
        std::fprintf(stderr, "bench_gaps: %s\n", error.c_str());
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / ("tarnlink-bench-gaps-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string link = (dir / "kolt4").string();
    if (!dev->linkAt(link, &error)) {
        std::fprintf(stderr, "bench_gaps: %s\n", error.c_str());
        return 1;
    }
    // Each save of the preferences holds its lock this much longer.
    setenv("TARNLINK_PREFS_WRITE_DELAY_MS", "1500", 1);

    tk::setScale(1.2f);
    tk::App app(APP_ID);
    Preferences prefs(dir / "preferences.json");
    prefs.load();
    prefs.saveInBackground();
    auto mon = std::make_unique<Monitor>(app, prefs, [link] {
        return serial::ListResult{{{link, true, "0483", "A26A", "B1"}}, {}};
    });
    mon->layout();
    const MonitorProbe parts(*mon);  // what the window does not show to its program
    mon->followDevices({dir.string()});
    mon->picked(link);

    Turns turns;
    auto pumpUntil = [&](auto done, std::chrono::milliseconds bound) {
        const auto end = Clock::now() + bound;
        while (!done() && Clock::now() < end) {
            turns.time([&] { app.runPosted(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    auto pumpFor = [&](std::chrono::milliseconds d) { pumpUntil([] { return false; }, d); };
    auto connected = [&] { return mon->connection().connected(); };

    // A device slow to answer its open (3 s, by the preloaded wrapper).
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "slow_open")) {
        setenv("TL_SLOW_OPEN", link.c_str(), 1);
        setenv("TL_SLOW_OPEN_MS", "3000", 1);
        turns.time([&] { mon->toggleConnection(); });
        const bool ok = pumpUntil(connected, std::chrono::seconds(8));
        unsetenv("TL_SLOW_OPEN");
        if (!ok) std::fprintf(stderr, "bench_gaps: the slow open did not connect\n");
        report("while the port takes 3 s to open", turns.take());
    } else {
        turns.time([&] { mon->toggleConnection(); });
        pumpUntil(connected, std::chrono::seconds(3));
        std::printf("longest GUI turn, while the port takes 3 s to open: skipped (no slow_open preloaded)\n");
        turns.take();
    }
    if (!connected()) {
        std::fprintf(stderr, "bench_gaps: not connected\n");
        return 1;
    }

    // A menu command to a device that takes nothing, the link's own frames waiting too.
    dev->setStalled(true);
    pumpFor(std::chrono::milliseconds(100));
    turns.take();
    turns.time([&] { parts.commands().items()[0].action(); });  // Temperature
    const double command = turns.take();
    pumpFor(std::chrono::milliseconds(1500));
    report("stalled device, the menu command", command);
    report("stalled device, the link's events after it", turns.take());
    dev->setStalled(false);
    pumpFor(std::chrono::milliseconds(200));

    // The device pulled and back twenty times in quick succession.
    for (int i = 0; i < 20; ++i) {
        dev->hangUp();
        pumpFor(std::chrono::milliseconds(30));
        if (!dev->comeBack(&error, link)) {
            std::fprintf(stderr, "bench_gaps: %s\n", error.c_str());
            return 1;
        }
        pumpFor(std::chrono::milliseconds(30));
    }
    pumpUntil(connected, std::chrono::seconds(5));
    report("a storm of 20 replugs", turns.take());

    // Preferences saved to a disk that holds every save 1.5 s.
    for (int i = 0; i < 5; ++i) {
        turns.time([&] { mon->toggleTheme(); });
        pumpFor(std::chrono::milliseconds(100));
    }
    pumpFor(std::chrono::milliseconds(500));
    report("five theme changes, each save held 1.5 s", turns.take());

    mon->connection().disconnect(DownReason::User);
    mon->connection().awaitClosed(std::chrono::seconds(2));
    app.runPosted();
    prefs.flush(std::chrono::milliseconds(3000));
    fs::remove_all(dir);
    std::fflush(stdout);
    std::_Exit(0);
}
