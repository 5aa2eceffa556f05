/*
 * Keeps the state of one wait for a lost device and prints its lines. begin opens the wait, and
 * reconnected or giveUp closes it through end, which clears the timer, the retry window and the
 * remembered messages together. In between, nodesChanged opens the window in which
 * retryAfterFailure allows another try.
 */
#include "link/return_wait.h"

#include "sink/line_sink.h"

namespace tarnlink {

ReturnWait::~ReturnWait() {
    if (retryTimer_) sched_.cancel(*retryTimer_);
}

void ReturnWait::refused(const std::string& why) {
    if (!waiting() || why == lastRefusal_) return;
    // An empty reason is remembered too, so the same refusal is printed again if it comes back
    // after a pause.
    lastRefusal_ = why;
    if (!why.empty()) outLine("Not reconnecting: " + why);
}

void ReturnWait::begin(LostDevice lost) {
    end("");
    outLine("Waiting for " + lost.path + " to return");
    lost_ = std::move(lost);
}

void ReturnWait::reconnected(const std::string& path) {
    if (!waiting()) return;
    end(path == lost_->path ? "Reconnected to " + path
                            : "Reconnected to " + path + ", where " + lost_->path + " returned");
}

void ReturnWait::giveUp(const std::string& why) {
    if (waiting()) end("Stopped waiting for " + lost_->path + ": " + why);
}

void ReturnWait::end(const std::string& line) {
    if (retryTimer_) sched_.cancel(*retryTimer_);
    retryTimer_.reset();
    if (!line.empty()) outLine(line);
    lost_.reset();
    // With the window back at the clock's epoch, a new wait retries nothing until nodesChanged is
    // called.
    retryUntil_ = {};
    lastFailure_.clear();
    lastRefusal_.clear();
}

void ReturnWait::nodesChanged(Clock::time_point now) { retryUntil_ = now + RETRY_WINDOW; }

bool ReturnWait::retryAfterFailure(const std::string& path, const serial::Status& status, Clock::time_point now) {
    // After a change at 10 s, a busy port is retried at 14.9 s but reported at 15 s.
    if (mayClearSoon(status) && now < retryUntil_) return true;
    const std::string line = serial::openFailureLine(path, status);
    if (line != lastFailure_) outLine(line);
    lastFailure_ = line;
    return false;
}

void ReturnWait::scheduleRetry(std::function<void()> retry) {
    if (retryTimer_) sched_.cancel(*retryTimer_);
    // Nothing of the wait is touched before the token says it still exists:
    // a loop may run a timer it took before the cancel came.
    retryTimer_ = sched_.postAfter(RETRY_EVERY, [this, alive = std::weak_ptr<int>(alive_), retry = std::move(retry)] {
        if (!alive.lock()) return;
        // Forgotten before the call, since retry may schedule the next timer, whose id a later
        // reset would lose.
        retryTimer_.reset();
        retry();
    });
}

}  // namespace tarnlink
