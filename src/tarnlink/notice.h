// A short notice in the window: what the user did or should know about
// (an export saved or not, the folder opener missing, the journal written
// again), shown for a few seconds and then gone. The latest replaces the
// one before: each is about something that just happened.
#pragma once

#include <chrono>
#include <string>

namespace tarnlink {

class Notice {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds SHOWN_FOR{6000};

    // `text` from `now` on, for SHOWN_FOR; returns when it ends.
    Clock::time_point show(std::string text, Clock::time_point now);
    // What is shown at `now`: "" before the first and once it ended.
    std::string text(Clock::time_point now) const;

private:
    std::string text_;
    Clock::time_point until_{};
};

}  // namespace tarnlink
