// Resident memory of a window left running: temperature replies handed on as
// the connection controller hands each one (the session's journal and the
// trend view hear of it, then the panel shows it and its history keeps it),
// to the window's real objects built headless as main builds them, with a
// reply every 2 s of the records' clock. Prints VmRSS (after malloc_trim)
// after 10,000, 100,000 and 1,000,000 replies, and what the history holds.
// `--no-trend` leaves the trend view out, to tell its part from the rest.
//
//   bench_memory [REPLIES] [--no-trend]     (default 1,000,000)
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "journal/writer.h"
#include "panel_text/panel.h"
#include "tarnlink/monitor.h"
#include "tarnlink/monitor_probe.h"
#include "tarnlink/session_journal.h"

using namespace tarnlink;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

long vmRssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    long replies = 1000000;
    bool withTrend = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-trend") == 0) withTrend = false;
        else replies = std::atol(argv[i]);
    }
    char dirTemplate[] = "/tmp/tarnlink-memory-XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const fs::path dir = dirTemplate;
    tk::setScale(1.2f);
    {
        journal::Options o;
        o.folder = dir / "journal";
        o.program = "tarnlink";
        o.prune = false;
        journal::Journal journal(std::move(o));
        tk::App app(APP_ID);
        Preferences prefs(dir / "preferences.json");
        prefs.load();
        const std::shared_ptr<SessionJournal> session = sessionJournal(journal);
        auto mon = std::make_unique<Monitor>(
            app, prefs, [] { return serial::ListResult{}; }, session, dir / "journal");
        mon->layout();
        const MonitorProbe parts(*mon);  // what the window does not show to its program
        app.runPosted();

        const std::string path = "/dev/ttyACM0", serial = "BENCH0001";
        session->connected(path, serial);
        if (withTrend) parts.trend().connected(path, serial);
        parts.historyFollows(path);

        const Bytes frame = {0xC0, 'T', 0xA5, 0x0B, 0x00, 0xC0};
        const auto start = std::chrono::system_clock::now() - std::chrono::seconds(2 * replies);
        const auto t0 = Steady::now();
        std::printf(
            "memory of a running window, %s the trend view, one temperature reply every 2 s of the "
            "records' clock:\n",
            withTrend ? "with" : "without");
        for (long i = 1; i <= replies; ++i) {
            const auto at = start + std::chrono::seconds(2 * i);
            // 20.0 to 29.9 C and back, as a bench warms and cools.
            const int tenths = 200 + static_cast<int>(i % 200 < 100 ? i % 100 : 99 - i % 100);
            const Bytes msg = {'T', static_cast<std::uint8_t>(tenths & 0xFF), static_cast<std::uint8_t>(tenths >> 8)};
            // The controller's order: the observers first, then the panel.
            session->reply(msg, frame, at);
            if (withTrend) parts.trend().reply(msg, frame, at);
            if (std::optional<PanelText> text = replyPanel(msg, std::chrono::system_clock::to_time_t(at)))
                parts.showReply(std::move(*text), at);
            if (i % 1000 == 0) app.runPosted();
            // The writer keeps up, as it does at a reply every few seconds.
            if (i % 2000 == 0) journal.flush(std::chrono::seconds(60));
            if (i == 10000 || i == 100000 || i == 1000000 || i == replies) {
                journal.flush(std::chrono::seconds(60));
                app.runPosted();
                malloc_trim(0);
                std::printf("  after %8ld replies: VmRSS %6.1f MiB; history holds %zu; %.0f s so far\n", i,
                            static_cast<double>(vmRssKiB()) / 1024, parts.history().held(),
                            std::chrono::duration<double>(Steady::now() - t0).count());
                std::fflush(stdout);
            }
        }
        std::printf("  journal records lost: %llu\n", static_cast<unsigned long long>(journal.lost()));
        journal.close();
    }
    fs::remove_all(dir);
    std::fflush(stdout);
    std::_Exit(0);
}
