/*
 * Hands link engine events to the thread that runs the command, through a queue guarded by a
 * mutex. The callback set in startEngine shares ownership of the queue, so the queue lives as long
 * as the engine can still call it.
 */
#include "tarnlink-cli/engine_events.h"

namespace tarnlink::cli {

void EngineEvents::put(EngineEvent e) {
    {
        std::lock_guard lock(mu_);
        queue_.push_back(std::move(e));
    }
    cv_.notify_one();
}

EngineEvent EngineEvents::next() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return !queue_.empty(); });
    EngineEvent e = std::move(queue_.front());
    queue_.pop_front();
    return e;
}

std::optional<EngineEvent> EngineEvents::next(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mu_);
    // The queue is tested before any waiting, so a past `until` still yields a queued event and
    // gives nothing only when the queue is empty.
    if (!cv_.wait_until(lock, until, [this] { return !queue_.empty(); })) return std::nullopt;
    EngineEvent e = std::move(queue_.front());
    queue_.pop_front();
    return e;
}

std::unique_ptr<LinkEngine> startEngine(const serial::PortHandle& port, Timing timing,
                                        const std::shared_ptr<EngineEvents>& events) {
    LinkEngine::Options options;
    options.path = port->path();
    options.timing = timing;
    options.port = port;
    return std::make_unique<LinkEngine>(std::move(options), [events](EngineEvent e) { events->put(std::move(e)); });
}

}  // namespace tarnlink::cli
