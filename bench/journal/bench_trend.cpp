// The trend over a large journal, headless, one figure a run:
//   bench_trend open JOURNAL CACHE
//     the trend view shown over the whole span: the time until its chart
//     holds it, and this process's resident memory then (VmRSS, and VmHWM,
//     its peak); the first run over a journal makes the days' summaries;
//   bench_trend run DAYS
//     the trend view shown while DAYS of readings every 2 s come in (an
//     empty journal folder: the readings are not written): resident memory
//     after an hour, a day and DAYS;
//   bench_trend pageup JOURNAL
//     the panel's history stepped back on the GUI thread as the window has
//     it (ReplyHistory, its past read by PastReader): the first step and the
//     1,000th, once the read came, and how long the read took.
// Prints figures, no thresholds; bench/journal/trend.sh runs it.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "prefs/prefs.h"
#include "slip/packet.h"
#include "tarnlink/past_reader.h"
#include "tarnlink/reply_history.h"
#include "tarnlink/trend_view.h"

using namespace tarnlink;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double us(Steady::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// "VmRSS" or "VmHWM" of this process, in MiB.
double statusMiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key) + 1, nullptr) / 1024;
    return 0;
}

int openTrend(const fs::path& journal, const fs::path& cache) {
    tk::App app(APP_ID);
    TrendView view(app, journal, cache);
    const auto t0 = Steady::now();
    view.show({800, 300});
    Steady::duration longest{};  // the GUI thread's longest turn: the result taken in
    while (view.loading()) {
        const auto turn = Steady::now();
        app.runPosted();
        longest = std::max(longest, Steady::now() - turn);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (Steady::now() - t0 > std::chrono::minutes(5)) {
            std::printf("the trend did not open within 5 minutes\n");
            return 1;
        }
    }
    const auto took = Steady::now() - t0;
    view.chart()->place({0, 0}, {800, 300});
    const tk::Chart::Summary sum = view.chart()->summary();  // the first drawing's decimation
    const auto drawn = Steady::now() - t0;
    std::printf(
        "trend opened over the whole span (%zu chart points, min %.1f, max %.1f): %.0f ms until it holds "
        "the span (the GUI thread's part %.1f ms), %.0f ms with its first decimation; resident %.1f MiB, peak "
        "%.1f MiB (headless, no window)\n",
        view.chart()->series().size(), sum.min.value_or(0), sum.max.value_or(0), ms(took), ms(longest), ms(drawn),
        statusMiB("VmRSS:"), statusMiB("VmHWM:"));
    return 0;
}

int longRun(int days) {
    tk::App app(APP_ID);
    const fs::path folder = fs::temp_directory_path() / ("bench-trend-journal-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    TrendView view(app, folder);
    view.show({800, 300});
    while (view.loading()) {
        app.runPosted();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    view.chart()->place({0, 0}, {800, 300});
    const auto t0 = std::chrono::floor<std::chrono::minutes>(journal::Clock::now() - std::chrono::days(days));
    view.sampling(std::chrono::seconds(2), t0 - std::chrono::seconds(1));
    view.connected("/dev/ttyACM0", "K4-000123");
    const long n = days * 43200L;
    std::printf("the trend view shown while readings come every 2 s, resident:");
    for (long i = 0; i < n; ++i) {
        const auto raw = static_cast<std::uint16_t>(2730 + 400 + (i / 300) % 150);
        view.reply({CMD_TEMPERATURE, static_cast<std::uint8_t>(raw & 0xFF), static_cast<std::uint8_t>(raw >> 8)}, {},
                   t0 + std::chrono::seconds(2 * i));
        if (i % 600 == 0) (void)view.chart()->summary();  // drawn now and then, as a shown chart is
        if (i + 1 == 1800 || i + 1 == 43200 || i + 1 == n)
            std::printf(" %s %.1f MiB;",
                        i + 1 == 1800    ? "after an hour"
                        : i + 1 == 43200 ? "a day"
                                         : "the end",
                        statusMiB("VmRSS:"));
    }
    std::printf(" %zu chart points, %zu buckets held\n", view.chart()->series().size(), view.heldBuckets());
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}

// PageUp through the history as bench_journal drives it: the newest page
// asked for at the connection, then 1,000 steps back, each with the next
// page asked for as the window does; a page that comes is applied between
// steps. Kept apart, as the history's journal part may change on its own.
int pageUp(const fs::path& journal) {
    std::mutex mutex;
    std::condition_variable posted;
    std::vector<std::function<void()>> queue;
    ReplyHistory h(journal, "ffffffffffffffff");
    PastReader reader(
        [&](std::function<void()> f) {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(f));
            posted.notify_one();
        },
        [&](const PastQuery& q, PastPage page) { h.setPast(q, std::move(page)); });
    auto ask = [&] {
        if (std::optional<PastQuery> q = h.nextRead()) reader.request(std::move(*q));
    };
    // Applies what came; waits for it (bounded) while a read is out.
    Steady::duration applyLongest{};
    auto settle = [&]() -> bool {
        while (h.reading()) {
            std::vector<std::function<void()>> changes;
            {
                std::unique_lock lock(mutex);
                if (!posted.wait_for(lock, std::chrono::minutes(5), [&] { return !queue.empty(); })) return false;
                changes.swap(queue);
            }
            const auto a0 = Steady::now();
            for (auto& f : changes) f();
            ask();
            applyLongest = std::max(applyLongest, Steady::now() - a0);
        }
        return true;
    };
    auto t0 = Steady::now();
    h.setPort("/dev/ttyACM0", "K4-000123");
    ask();
    if (!settle()) {
        std::printf("the history's read did not land within 5 minutes\n");
        return 1;
    }
    const auto landed = Steady::now() - t0;
    Steady::duration first{}, thousandth{}, longest{};
    int waited = 0;
    for (int step = 1; step <= 1000; ++step) {
        t0 = Steady::now();
        h.back();
        ask();
        const auto took = Steady::now() - t0;
        if (h.waitingSteps() > 0) ++waited;
        if (step == 1) first = took;
        if (step == 1000) thousandth = took;
        longest = std::max(longest, took);
        if (!settle()) {
            std::printf("a page of the history did not land within 5 minutes\n");
            return 1;
        }
    }
    std::printf(
        "PageUp on the GUI thread (%zu replies held): the 1st step %.1f us, the 1,000th %.1f us, the longest "
        "%.1f us, a page applied at most %.1f us, steps that waited for a page %d; the newest page read on "
        "its own thread %.0f ms; resident %.1f MiB (%s)\n",
        h.held(), us(first), us(thousandth), us(longest), us(applyLongest), waited, ms(landed), statusMiB("VmRSS:"),
        h.indicator().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "open") return openTrend(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "pageup") return pageUp(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "run") return longRun(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: bench_trend open JOURNAL CACHE | bench_trend run DAYS | bench_trend pageup JOURNAL\n");
    return 2;
}
