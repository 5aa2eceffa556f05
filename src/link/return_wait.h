// Waiting for a lost device to come back: what was lost, and how long a
// refused open of its port is tried again.
//
// Only a loss nobody asked for starts a wait; the user's disconnect, the reset and
// power tests and a failed connect never do. The wait ends when the device
// is connected again or the user acts.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/return_choice.h"
#include "link/scheduler.h"

namespace tarnlink {

using namespace std::chrono_literals;

// The waiting state; the owner's thread only. Prints one line when waiting begins and
// one when it ends.
class ReturnWait {
public:
    explicit ReturnWait(Scheduler& sched) : sched_(sched) {}
    ~ReturnWait();  // cancels a pending retry
    ReturnWait(const ReturnWait&) = delete;
    ReturnWait& operator=(const ReturnWait&) = delete;

    static constexpr std::chrono::milliseconds RETRY_WINDOW = 5s;  // after a change of the nodes
    static constexpr std::chrono::milliseconds RETRY_EVERY = 200ms;
    using Clock = std::chrono::steady_clock;

    bool waiting() const { return lost_.has_value(); }
    const LostDevice& lost() const { return *lost_; }

    // "Waiting for PATH to return".
    void begin(LostDevice lost);
    // "Reconnected to PATH", or to the path it came back as.
    void reconnected(const std::string& path);
    // "Stopped waiting for PATH: why"; nothing when not waiting.
    void giveUp(const std::string& why);

    // The device nodes changed: refused opens may be tried again for a while.
    void nodesChanged(Clock::time_point now = Clock::now());
    // After a failed open of `path`: true when to try again after
    // RETRY_EVERY; otherwise the failure is printed (once, not repeated for
    // the same cause) and the wait goes on for the next change.
    bool retryAfterFailure(const std::string& path, const serial::Status& status, Clock::time_point now = Clock::now());

    // "Not reconnecting: why", once for each new reason while waiting.
    void refused(const std::string& why);

    // Runs `retry` on the owner's thread after RETRY_EVERY, replacing a pending
    // one; a retry never outlives the wait.
    void scheduleRetry(std::function<void()> retry);

private:
    void end(const std::string& line);

    Scheduler& sched_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // watched by the retry timer
    std::optional<Scheduler::TimerId> retryTimer_;
    std::optional<LostDevice> lost_;
    Clock::time_point retryUntil_{};
    std::string lastFailure_;
    std::string lastRefusal_;
};

}  // namespace tarnlink
