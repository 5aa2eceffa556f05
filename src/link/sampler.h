// Temperature sampling: while an interval is set and a port is connected,
// the temperature command goes out at that interval from a thread of its
// own, through the port slot's turn-taking write like the keep-alive, so
// frames stay whole and the keep-alive keeps its own period. The replies
// come back through the receiver like any other. Off until an interval is set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "link/port_slot.h"
#include "link/workers.h"

namespace tarnlink {

class Sampler {
public:
    using Interval = std::chrono::milliseconds;  // zero: off

    // Starts the thread, which sleeps until an interval is set and a port
    // is connected. `sink` hears of every write as the workers' writes.
    Sampler(ConnectionState& cs, std::shared_ptr<WorkerSink> sink);
    // Stops the thread; a write in progress ends within the write timeout.
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // From any thread, never waiting on the device. Takes effect at once:
    // off stops the sampling before its next command; a new interval sends
    // one command now (when connected) and then one every interval. The
    // interval already set changes nothing.
    void setInterval(Interval every);
    Interval interval() const;

private:
    void run(std::stop_token stop);

    ConnectionState& cs_;
    std::shared_ptr<WorkerSink> sink_;

    mutable std::mutex mu_;
    std::condition_variable_any cv_;
    Interval interval_{0};        // guarded by mu_
    std::stop_source changed_;    // guarded by mu_; stopped and replaced at every change
    std::jthread thread_;         // last: it starts once the rest is ready
};

}  // namespace tarnlink
