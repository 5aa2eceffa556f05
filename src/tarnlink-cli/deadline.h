// A time limit on a command: when it runs out, the port is closed, which ends
// a read waiting for a silent device and a write the device never takes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "serial/serial.h"

namespace tarnlink::cli {

class Deadline {
public:
    Deadline(serial::PortHandle port, std::chrono::milliseconds limit);
    ~Deadline();  // cancels, when the limit has not run out yet
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // Whether the limit ran out and closed the port.
    bool expired() const;

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool cancelled_ = false;
    bool expired_ = false;
    std::thread thread_;
};

}  // namespace tarnlink::cli
