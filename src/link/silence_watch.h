// When a connected device counts as silent: no reply from it for a while
// (10 s; the keep-alive is answered every 3 s). One rule for the window and
// the journal alike. Runs on the owner's thread with one timer at a time,
// due when the last reply is that old: a reply only moves the time on, so a
// device answering fast arms no timer per reply, and nothing wakes while
// nothing is connected.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "link/scheduler.h"

namespace tarnlink {

class SilenceWatch {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    // Told when silence begins (true) and when a reply ends it (false).
    using Told = std::function<void(bool silent)>;

    SilenceWatch(
        Scheduler& sched, std::chrono::milliseconds after, Told told,
        Now now = [] { return std::chrono::steady_clock::now(); });
    ~SilenceWatch() { stop(); }
    SilenceWatch(const SilenceWatch&) = delete;
    SilenceWatch& operator=(const SilenceWatch&) = delete;

    // A connection began at `at`: it is given the whole wait before it counts as silent.
    void start(std::chrono::system_clock::time_point at);
    // A reply came, handled at `at`.
    void heard(std::chrono::system_clock::time_point at);
    // The connection ended: nothing is silent, no timer is left.
    void stop();

    bool silent() const { return silent_; }
    // The last reply's time, or the connection's when none came.
    std::chrono::system_clock::time_point since() const { return since_; }
    std::chrono::milliseconds after() const { return after_; }

private:
    void arm();
    void check();

    Scheduler& sched_;
    std::chrono::milliseconds after_;
    Told told_;
    Now now_;
    bool up_ = false;
    bool silent_ = false;
    std::optional<Scheduler::TimerId> timer_;
    std::chrono::steady_clock::time_point last_{};
    std::chrono::system_clock::time_point since_{};
};

// "no reply for 10 s": the journal's words for the silence rule.
std::string silenceCause(std::chrono::milliseconds after);

}  // namespace tarnlink
