// The reply's way to the panel with the session's journal on and off: from
// the simulator writing a reply to the window's panel showing it, through the
// real receiver, the window's hand-off to the GUI thread and, when on, the
// journal's observer recording the frame first. The window is built headless
// as main builds it; this thread plays the GUI thread, running what is posted
// as soon as it is.
//
//   bench_handoff [SAMPLES]     (default 300 each way)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "sim/kolt4sim.h"
#include "slip/packet.h"
#include "tarnlink/monitor.h"
#include "tarnlink/monitor_probe.h"
#include "tarnlink/session_journal.h"

using namespace tarnlink;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

struct Figures {
    double median = 0, p99 = 0, max = 0;
};

Figures measure(sim::Kolt4Sim& dev, const fs::path& dir, bool journalOn, int samples) {
    std::ofstream(dir / "preferences.json") << "{\"Port\":\"" << dev.slavePath() << "\"}\n";
    journal::Options o;
    o.folder = dir / "journal";
    o.program = "tarnlink";
    o.prune = false;
    journal::Journal journal = journalOn ? journal::Journal(std::move(o)) : journal::Journal();
    tk::App app(APP_ID);
    Preferences prefs(dir / "preferences.json");
    prefs.load();
    const std::string path = dev.slavePath();
    // The remembered port is connected as the window starts.
    auto mon = std::make_unique<Monitor>(
        app, prefs,
        [path] {
            return serial::ListResult{{{path, true, "0483", "A26A", ""}}, {}};
        },
        sessionJournal(journal), dir / "journal");
    mon->layout();
    const MonitorProbe parts(*mon);  // what the window does not show to its program

    auto pumpFor = [&](std::chrono::milliseconds d) {
        const auto end = Steady::now() + d;
        while (Steady::now() < end) {
            app.runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    pumpFor(std::chrono::milliseconds(300));

    std::vector<double> us;
    const Bytes reply{CMD_STOP_TIMER};
    for (int i = 0; i < samples; ++i) {
        pumpFor(std::chrono::milliseconds(20));
        const std::size_t shown = parts.history().added();
        const auto t0 = Steady::now();
        if (!dev.sendMessage(reply)) break;
        while (parts.history().added() == shown) {
            app.runPosted();
            if (Steady::now() - t0 > std::chrono::seconds(2)) {
                std::fprintf(stderr, "bench_handoff: reply %d not shown\n", i);
                std::exit(1);
            }
            std::this_thread::yield();
        }
        us.push_back(std::chrono::duration<double, std::micro>(Steady::now() - t0).count());
    }
    if (!mon->connection().connected()) {
        std::fprintf(stderr, "bench_handoff: not connected\n");
        std::exit(1);
    }
    mon->connection().disconnect(DownReason::User);
    mon->connection().awaitClosed(std::chrono::seconds(1));
    journal.close();

    std::sort(us.begin(), us.end());
    auto pct = [&](double p) { return us[std::min(us.size() - 1, static_cast<std::size_t>(p * us.size()))]; };
    return {pct(0.5), pct(0.99), us.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::atoi(argv[1]) : 300;
    std::string error;
    auto dev = sim::Kolt4Sim::start({}, &error);
    if (!dev) {
        std::fprintf(stderr, "bench_handoff: %s\n", error.c_str());
        return 1;
    }
    char dirTemplate[] = "/tmp/tarnlink-handoff-XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const fs::path dir = dirTemplate;
    tk::setScale(1.2f);

    for (const bool on : {false, true}) {
        const Figures f = measure(*dev, dir, on, samples);
        std::printf("reply to panel, journal %s, over %d replies: median %.0f us, p99 %.0f us, max %.0f us\n",
                    on ? "on " : "off", samples, f.median, f.p99, f.max);
    }
    fs::remove_all(dir);
    std::fflush(stdout);
    std::_Exit(0);
}
