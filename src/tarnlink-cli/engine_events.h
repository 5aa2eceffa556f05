// The link engine's events, handed from its thread to the one tarnlink-cli
// thread that runs the command (watch, a one-shot command, temp --every).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "link/link_engine.h"
#include "serial/serial.h"

namespace tarnlink::cli {

class EngineEvents {
public:
    void put(EngineEvent e);
    // The next event. Without a bound only where the engine is sure to end
    // (a lost port or a close from the signal's waiter).
    EngineEvent next();
    // The next event by `until`; none when the time runs out first. Events
    // already queued come even when `until` has passed.
    std::optional<EngineEvent> next(std::chrono::steady_clock::time_point until);

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<EngineEvent> queue_;
};

// An engine on `port`, which tarnlink-cli opened itself (so that an open
// that fails keeps its own lines and status); its events go to `events`.
std::unique_ptr<LinkEngine> startEngine(const serial::PortHandle& port, Timing timing,
                                        const std::shared_ptr<EngineEvents>& events);

}  // namespace tarnlink::cli
