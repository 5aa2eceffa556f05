/*
 * Closes a port from a second thread once a time limit runs out, unless the object is destroyed
 * first.
 */
#include "tarnlink-cli/deadline.h"

namespace tarnlink::cli {

// thread_ is the last member, so the mutex and flags exist before the thread uses them.
Deadline::Deadline(serial::PortHandle port, std::chrono::milliseconds limit)
    : thread_([this, port = std::move(port), limit] {
          std::unique_lock lock(mu_);
          if (cv_.wait_for(lock, limit, [this] { return cancelled_; })) return;
          expired_ = true;
          lock.unlock();
          port->close();
      }) {}

Deadline::~Deadline() {
    {
        std::lock_guard lock(mu_);
        cancelled_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

bool Deadline::expired() const {
    std::lock_guard lock(mu_);
    return expired_;
}

}  // namespace tarnlink::cli
