// Where the connection controller runs what it does later: posted changes
// and timers on its owner's thread (the window's GUI thread). The window
// hands it the toolkit's loop; a test may hand it any loop it pumps.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tarnlink {

class Scheduler {
public:
    using TimerId = std::uint64_t;
    virtual ~Scheduler() = default;
    // Any thread: runs `f` on the owner's thread, in posting order.
    virtual void post(std::function<void()> f) = 0;
    // Any thread: runs `f` on the owner's thread once `delay` has passed.
    virtual TimerId postAfter(std::chrono::milliseconds delay, std::function<void()> f) = 0;
    // A timer that has not run yet never runs; unknown ids are ignored.
    virtual void cancel(TimerId) = 0;
};

}  // namespace tarnlink
