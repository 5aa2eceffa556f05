// Ctrl-C (SIGINT), SIGTERM and SIGHUP end `watch` and `temp --every` cleanly: a thread of its own takes
// the signal, marks the stop and closes the port, which wakes the waiting read. On Windows the
// console's Ctrl+C, Ctrl+Break and close (also logoff and shutdown) do the same.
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
#ifdef _WIN32
    void* end_ = nullptr;  // an event: the waiter's end
#else
    sigset_t signals_;
#endif
    std::atomic<bool> stopped_{false};
    std::atomic<bool> ending_{false};
    std::thread waiter_;
};

}  // namespace tarnlink::cli
