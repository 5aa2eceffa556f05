// The connection controller's test doubles: a loop the test pumps and an
// owner that records what it is told.
#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "link/connection_controller.h"

namespace tarnlink::test {

using Clock = std::chrono::steady_clock;

// A loop the test pumps: posted changes in order, then the timers due.
class PumpedLoop : public Scheduler {
public:
    void post(std::function<void()> f) override {
        std::lock_guard lock(mu_);
        posted_.push_back(std::move(f));
    }
    // Ids count up from 1, so a larger id was armed later; runDue relies on that order.
    TimerId postAfter(std::chrono::milliseconds delay, std::function<void()> f) override {
        std::lock_guard lock(mu_);
        timers_[++next_] = {Clock::now() + delay, std::move(f)};
        return next_;
    }
    // An id that already ran or was cancelled is no longer in the map, and erasing it does
    // nothing.
    void cancel(TimerId id) override {
        std::lock_guard lock(mu_);
        timers_.erase(id);
    }
    std::size_t timersPending() {
        std::lock_guard lock(mu_);
        return timers_.size();
    }
    std::size_t postedPending() {
        std::lock_guard lock(mu_);
        return posted_.size();
    }
    // Each due timer is taken just before it runs: one cancelled by an
    // earlier change or timer of the same pass never runs.
    void runDue() {
        std::deque<std::function<void()>> now;
        Clock::time_point at;
        TimerId newest = 0;
        {
            std::lock_guard lock(mu_);
            // The swap empties the queue under the lock, and the callbacks run after it is
            // released: they may call post, postAfter or cancel, which take the same non-recursive
            // mutex. What they post waits for the next pass.
            now.swap(posted_);
            at = Clock::now();
            // Timers armed during this pass get larger ids and are left for the next one, so a
            // zero-delay timer that arms itself again cannot keep the pass going. With newest at
            // 3, a callback's new timer 4 ends the scan.
            newest = next_;
        }
        for (auto& f : now) f();
        for (;;) {
            std::function<void()> due;
            {
                std::lock_guard lock(mu_);
                // The search starts over each round because the callback just run may have erased
                // entries. Due timers run in id order, not by deadline.
                auto it = timers_.begin();
                while (it != timers_.end() && it->first <= newest && it->second.first > at) ++it;
                if (it == timers_.end() || it->first > newest) break;
                due = std::move(it->second.second);
                timers_.erase(it);
            }
            due();
        }
    }

private:
    std::mutex mu_;
    std::deque<std::function<void()>> posted_;
    std::map<TimerId, std::pair<Clock::time_point, std::function<void()>>> timers_;
    TimerId next_ = 0;
};

// Nothing here is locked, so the calls and the test's reads must not overlap on different threads.
class RecordingOwner : public ConnectionOwner {
public:
    void connecting(const std::string& path) override {
        events.push_back(path.empty() ? "open cancelled" : "connecting " + path);
    }
    void connected(const std::string& path) override { events.push_back("connected " + path); }
    void disconnected(const std::string& path, DownReason why, const std::string&) override {
        events.push_back("disconnected " + path +
                         (why == DownReason::Lost   ? " lost"
                          : why == DownReason::Test ? " test"
                                                    : " user"));
    }
    void waitingFor(const std::string& path) override { events.push_back("waiting " + path); }
    void openFailed(const std::string& path, const serial::Status& why, bool byUser) override {
        events.push_back("open failed " + path + (byUser ? " user" : " return"));
        failure = why;
    }
    // Listings, replies and flashes are counted apart from events, so tests can compare the whole
    // event list however many keep-alives were answered.
    void portsListed(const serial::ListResult&, bool) override { ++listings; }
    void replyText(PanelText, std::chrono::system_clock::time_point) override { ++replies; }
    void flash(std::chrono::milliseconds) override { ++flashes; }
    void sendFailed(std::uint8_t code, const serial::IoResult& r) override {
        // The code is written as a decimal number: 0x54 gives "not sent 84: ".
        events.push_back("not sent " + std::to_string(code) + ": " + r.status.text);
    }

    // Matches the whole text, wherever and however often it occurs; order is checked on events
    // itself.
    bool told(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }

    std::vector<std::string> events;
    serial::Status failure;
    int listings = 0;
    int replies = 0;
    int flashes = 0;
};

}  // namespace tarnlink::test
