// The `connected` flag: read by the workers without a lock, written on the
// GUI thread, and waited on by workers that have nothing to do until a port
// is connected, so that they sleep instead of polling it. It also counts the
// connections made, so that a worker sleeping out its period wakes for a new
// one: the first keep-alive and clock-set go out at once after every connect.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
            if (connected) ++connections_;
        }
        if (connected) cv_.notify_all();
        return *this;
    }

    // How many times the flag was set to true so far.
    std::uint64_t connections() const {
        std::lock_guard lock(mu_);
        return connections_;
    }

    // Sleeps until the flag is true or a stop is requested; true when connected.
    bool wait(const std::stop_token& stop) {
        if (value_.load()) return true;
        std::unique_lock lock(mu_);
        return cv_.wait(lock, stop, [this] { return value_.load(); });
    }

    // Sleeps for d, or until a connection newer than the `seen` count is
    // made; false when a stop is requested.
    bool sleepUnlessReconnected(const std::stop_token& stop, std::chrono::milliseconds d, std::uint64_t seen) {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, stop, d, [&] { return connections_ != seen; });
        return !stop.stop_requested();
    }

private:
    std::atomic<bool> value_{false};
    mutable std::mutex mu_;
    std::condition_variable_any cv_;
    std::uint64_t connections_ = 0;  // guarded by mu_
};

}  // namespace tarnlink
