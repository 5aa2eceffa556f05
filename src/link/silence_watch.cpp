/*
 * Tracks the age of the last reply and tells when silence begins and ends. start and heard move
 * the time on and arm one timer; check either declares silence or arms again for what is left.
 * Ages are measured on the steady now_ clock, while since_ only keeps the caller's wall time.
 */
#include "link/silence_watch.h"

#include <algorithm>
#include <string>

namespace tarnlink {

SilenceWatch::SilenceWatch(Scheduler& sched, std::chrono::milliseconds after, Told told, Now now)
    : sched_(sched), after_(after), told_(std::move(told)), now_(std::move(now)) {}

void SilenceWatch::start(std::chrono::system_clock::time_point at) {
    up_ = true;
    silent_ = false;
    last_ = now_();
    since_ = at;
    arm();
}

void SilenceWatch::heard(std::chrono::system_clock::time_point at) {
    if (!up_) return;
    last_ = now_();
    since_ = at;
    if (silent_) {
        // Cleared before the call, so the callback already sees silent() as false.
        silent_ = false;
        if (told_) told_(false);
    }
    arm();  // nothing when a check is pending: it finds the reply when due
}

void SilenceWatch::stop() {
    up_ = false;
    silent_ = false;
    if (timer_) sched_.cancel(*timer_);
    timer_.reset();
}

void SilenceWatch::arm() {
    if (timer_ || !up_ || silent_) return;
    // Rounded up, so the timer is not set short of the limit: 9997.5 ms left becomes 9998 ms.
    const auto due = std::chrono::ceil<std::chrono::milliseconds>(last_ + after_ - now_());
    timer_ = sched_.postAfter(std::max(due, std::chrono::milliseconds(1)), [this] { check(); });
}

void SilenceWatch::check() {
    timer_.reset();
    if (!up_ || silent_) return;
    // With a 10 s limit and a reply at 3 s, the check due at 10 s finds an age of 7 s and arms for
    // 3 s more.
    if (now_() - last_ >= after_) {
        silent_ = true;
        if (told_) told_(true);
        return;
    }
    arm();
}

std::string silenceCause(std::chrono::milliseconds after) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(after).count();
    // 10000 ms reads as "10 s", but 1500 ms stays "1500 ms" rather than losing its half second.
    return seconds > 0 && after % std::chrono::seconds(1) == std::chrono::milliseconds(0)
               ? "no reply for " + std::to_string(seconds) + " s"
               : "no reply for " + std::to_string(after.count()) + " ms";
}

}  // namespace tarnlink
