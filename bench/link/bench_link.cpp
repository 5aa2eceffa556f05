// Reply latency through the real link: from the simulator writing a reply to
// the link engine reporting it, stamped; then the CPU the engine uses while
// connected and idle.
//
//   bench_link [SAMPLES] [IDLE_SECONDS]     (defaults 300 and 60)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "link/link_engine.h"
#include "sim/kolt4sim.h"
#include "slip/packet.h"

using namespace tarnlink;
using Clock = std::chrono::steady_clock;

namespace {

// Records when each reply other than the keep-alive's is reported.
class TimedSink {
public:
    void record(const EngineEvent& e) {
        if (e.kind != EngineEvent::Kind::Reply || e.msg.empty() || e.msg[0] == CMD_KEEP_ALIVE) return;
        std::lock_guard lock(mu_);
        ++texts_;
        last_ = Clock::now();
        cv_.notify_all();
    }

    // Waits for the next reply after `seen` replies; its arrival time.
    bool waitText(int seen, Clock::time_point& at) {
        std::unique_lock lock(mu_);
        if (!cv_.wait_for(lock, std::chrono::seconds(2), [&] { return texts_ > seen; })) return false;
        at = last_;
        return true;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    int texts_ = 0;
    Clock::time_point last_;
};

double cpuMs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::atoi(argv[1]) : 300;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;

    std::string error;
    auto dev = sim::Kolt4Sim::start({}, &error);
    if (!dev) {
        std::fprintf(stderr, "bench_link: %s\n", error.c_str());
        return 1;
    }
    auto sink = std::make_shared<TimedSink>();
    LinkEngine::Options options;
    options.path = dev->slavePath();  // the program's own periods
    LinkEngine engine(std::move(options), [sink](EngineEvent e) { sink->record(e); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // Each reply comes to an engine asleep in its wait.
    const Bytes reply{CMD_STOP_TIMER};
    std::vector<double> us;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto t0 = Clock::now();
        if (!dev->sendMessage(reply)) break;
        Clock::time_point t1;
        if (!sink->waitText(i, t1)) {
            std::fprintf(stderr, "bench_link: reply %d not shown\n", i);
            return 1;
        }
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    auto pct = [&](double p) { return us[std::min(us.size() - 1, static_cast<std::size_t>(p * us.size()))]; };
    std::printf("reply to the engine's report over %zu replies: median %.0f us, p99 %.0f us, max %.0f us\n", us.size(),
                pct(0.5), pct(0.99), us.back());

    const double cpu0 = cpuMs();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double cpu = cpuMs() - cpu0;
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::printf(
        "connected and idle %.0f s (keep-alive every 3 s, simulator in-process): CPU %.1f ms = %.3f %% of one core\n",
        wall / 1000, cpu, 100 * cpu / wall);

    engine.close();
    std::fflush(stdout);
    std::_Exit(0);
}
