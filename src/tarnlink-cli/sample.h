// `temp --every`: the temperature read at a steady interval from a shell.
#pragma once

#include <atomic>
#include <chrono>

#include "serial/serial.h"
#include "tarnlink-cli/command.h"
#include "tarnlink-cli/output.h"

namespace tarnlink::cli {

struct Sampling {
    std::chrono::milliseconds every{2000};    // from one request to the next
    unsigned long count = 0;                  // requests to send; 0 until stopped
    std::chrono::milliseconds timeout{2000};  // the longest wait for one reply
};

// Asks for the temperature at once and then every `every` (a request that is
// due while the previous one still waits goes out at the next due time after
// it), printing each reply as `temp` does and journaling it. A reply that
// does not come within the timeout, or a request the device does not take,
// is a line on standard error, and sampling goes on. Ends when `count`
// requests are done (status 0 with at least one reading, else 1), when the
// port is closed from elsewhere with `stopped` set (status 0) or when the
// device goes away (status 4, as `temp` reports it). Closes the port before
// it returns. The requests go out on a link engine with its own timers off,
// its sampler too: that one neither waits for an answer nor stops at a count.
int sampleTemperature(const serial::PortHandle& port, Printer& out, const Sampling& sampling,
                      const std::atomic<bool>& stopped, const JournalTo& to = {});

}  // namespace tarnlink::cli
