#include "link/sampler.h"

#include <pthread.h>

#include "slip/packet.h"

namespace tarnlink {

Sampler::Sampler(ConnectionState& cs, std::shared_ptr<WorkerSink> sink)
    : cs_(cs), sink_(std::move(sink)), thread_([this](std::stop_token stop) { run(stop); }) {}

Sampler::~Sampler() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void Sampler::setInterval(Interval every) {
    if (every.count() < 0) every = Interval(0);
    {
        std::lock_guard lock(mu_);
        if (every == interval_) return;
        interval_ = every;
        // Ends the thread's wait for a connection or for the next command.
        changed_.request_stop();
        changed_ = std::stop_source();
    }
    cv_.notify_all();
}

Sampler::Interval Sampler::interval() const {
    std::lock_guard lock(mu_);
    return interval_;
}

void Sampler::run(std::stop_token stop) {
#ifdef __linux__
    // Named, so that ps, top and the benchmark can tell its share.
    pthread_setname_np(pthread_self(), "tl-sampler");
#endif
    const Bytes msg{CMD_TEMPERATURE};
    serial::PortHandle reported;
    while (!stop.stop_requested()) {
        Interval every;
        std::stop_token changed;
        {
            std::unique_lock lock(mu_);
            // Off: sleeps until an interval is set.
            if (!cv_.wait(lock, stop, [this] { return interval_.count() > 0; })) return;
            every = interval_;
            changed = changed_.get_token();
        }
        // Every wait below ends at a change of the interval or a stop, both
        // of which start the loop afresh.
        std::stop_source wake;
        const std::stop_callback onStop(stop, [&wake] { wake.request_stop(); });
        const std::stop_callback onChange(changed, [&wake] { wake.request_stop(); });
        if (!cs_.connected.wait(wake.get_token())) continue;

        const std::uint64_t seen = cs_.connected.connections();
        const auto start = std::chrono::steady_clock::now();
        sendReporting(cs_, msg, ADDR_CMD, *sink_, reported);
        // The period counts from the command's start, so a slow write does
        // not stretch it; a new connection ends it, so the first reading of
        // a connection comes at once.
        const auto left = std::chrono::duration_cast<Interval>(start + every - std::chrono::steady_clock::now());
        if (left.count() > 0) cs_.connected.sleepUnlessReconnected(wake.get_token(), left, seen);
    }
}

}  // namespace tarnlink
