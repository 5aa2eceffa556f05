// The `connected` flag: read by the workers without a lock, written on the
// GUI thread, and waited on by workers that have nothing to do until a port
// is connected, so that they sleep instead of polling it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace tarnlink {

class ConnectedFlag {
public:
    bool load() const { return value_.load(); }

    // Wakes every waiter when it becomes true.
    ConnectedFlag& operator=(bool connected) {
        {
            // Stored under the lock so a waiter cannot miss it between its
            // check and its sleep.
            std::lock_guard lock(mu_);
            value_.store(connected);
        }
        if (connected) cv_.notify_all();
        return *this;
    }

    // Sleeps until the flag is true or a stop is requested; true when connected.
    bool wait(const std::stop_token& stop) {
        if (value_.load()) return true;
        std::unique_lock lock(mu_);
        return cv_.wait(lock, stop, [this] { return value_.load(); });
    }

private:
    std::atomic<bool> value_{false};
    std::mutex mu_;
    std::condition_variable_any cv_;
};

}  // namespace tarnlink
