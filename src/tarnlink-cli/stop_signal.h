// Ctrl-C (SIGINT), SIGTERM and SIGHUP end `watch` and `temp --every` cleanly: a thread of its own takes
// the signal, marks the stop and closes the port, which wakes the waiting read.
#pragma once

#include <atomic>
#include <csignal>
#include <thread>

#include "serial/serial.h"

namespace tarnlink::cli {

class StopOnSignal {
public:
    // Blocks the signals in this thread, and so in every thread it starts
    // later: only the waiter takes them. Construct before any other thread.
    StopOnSignal();
    ~StopOnSignal();  // ends the waiter
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    // Starts waiting; the first signal closes `port`.
    void arm(serial::PortHandle port);

    const std::atomic<bool>& stopped() const { return stopped_; }

private:
    sigset_t signals_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> ending_{false};
    std::thread waiter_;
};

}  // namespace tarnlink::cli
