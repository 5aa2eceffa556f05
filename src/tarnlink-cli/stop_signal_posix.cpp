// SIGINT, SIGTERM and SIGHUP taken by a thread of their own (sigwait), all other threads blocking them.
#include "tarnlink-cli/stop_signal.h"

#include <pthread.h>

namespace tarnlink::cli {

StopOnSignal::StopOnSignal() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGHUP);  // the terminal closed, or the session logged out
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

void StopOnSignal::arm(serial::PortHandle port) {
    waiter_ = std::thread([this, port = std::move(port)] {
        int sig = 0;
        sigwait(&signals_, &sig);
        if (ending_.load()) return;
        stopped_ = true;
        port->close();
    });
}

StopOnSignal::~StopOnSignal() {
    if (!waiter_.joinable()) return;
    // The waiter may still sit in sigwait: wake it with a signal it takes as
    // the end. A waiter that has already returned ignores it.
    ending_ = true;
    pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
}

}  // namespace tarnlink::cli
