// The silence rule on a fake clock and a loop the test runs by hand: when a
// connected device counts as silent and when it answers again, and that a
// device answering fast costs no timer per reply.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "link/silence_watch.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;

// Timers on a clock that moves only when the test says.
class FakeLoop : public Scheduler {
public:
    void post(std::function<void()> f) override { f(); }
    TimerId postAfter(std::chrono::milliseconds delay, std::function<void()> f) override {
        ++armed;
        timers_[++next_] = {now + delay, std::move(f)};
        return next_;
    }
    void cancel(TimerId id) override { timers_.erase(id); }
    // Moves the clock on by `d` in steps of `step`, running the timers due.
    void advance(std::chrono::milliseconds d, std::chrono::milliseconds step = 1ms) {
        for (const Steady::time_point end = now + d; now < end;) {
            now += step;
            for (auto it = timers_.begin(); it != timers_.end();) {
                if (it->second.first > now) {
                    ++it;
                    continue;
                }
                auto f = std::move(it->second.second);
                it = timers_.erase(it);
                f();
                it = timers_.begin();  // a timer may have armed or cancelled another
            }
        }
    }
    std::size_t pending() const { return timers_.size(); }

    Steady::time_point now{};
    int armed = 0;  // timers ever armed

private:
    std::map<TimerId, std::pair<Steady::time_point, std::function<void()>>> timers_;
    TimerId next_ = 0;
};

class SilenceWatchTest : public ::testing::Test {
protected:
    FakeLoop loop;
    std::vector<bool> told;
    SilenceWatch watch{loop, 10s, [this](bool silent) { told.push_back(silent); }, [this] { return loop.now; }};
    const Wall::time_point connectedAt = Wall::time_point(1000s);
};

TEST_F(SilenceWatchTest, SilentTenSecondsAfterTheLastReplyUntilTheNextOne) {
    watch.start(connectedAt);
    loop.advance(9999ms);
    EXPECT_TRUE(told.empty()) << "a new connection is given the whole wait";
    loop.advance(1ms);
    ASSERT_EQ(told, std::vector<bool>{true});
    EXPECT_TRUE(watch.silent());
    EXPECT_EQ(watch.since(), connectedAt) << "no reply yet: silent since the connection";
    loop.advance(60s);
    EXPECT_EQ(told.size(), 1u) << "told once";
    EXPECT_EQ(loop.pending(), 0u) << "nothing wakes while silent";

    const Wall::time_point replyAt = connectedAt + 70s;
    watch.heard(replyAt);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_FALSE(watch.silent());
    EXPECT_EQ(watch.since(), replyAt);
    // Replies every 3 s keep it answering; then they stop.
    for (int i = 0; i < 5; ++i) {
        loop.advance(3s);
        watch.heard(replyAt + (i + 1) * 3s);
    }
    loop.advance(9s);
    EXPECT_EQ(told.size(), 2u);
    loop.advance(1s);
    EXPECT_EQ(told, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(watch.since(), replyAt + 15s) << "silent since the last reply";
}

TEST_F(SilenceWatchTest, AnEndedConnectionLeavesNoTimerAndNoSilence) {
    watch.start(connectedAt);
    loop.advance(11s);
    ASSERT_TRUE(watch.silent());
    watch.stop();
    EXPECT_FALSE(watch.silent());
    watch.heard(connectedAt + 12s);
    EXPECT_EQ(told, std::vector<bool>{true}) << "a reply after the end is not an answer";

    watch.start(connectedAt + 20s);
    loop.advance(5s);
    watch.stop();
    EXPECT_EQ(loop.pending(), 0u) << "the check goes with the connection";
    loop.advance(20s);
    EXPECT_EQ(told, std::vector<bool>{true});
}

// A device answering every 10 ms for a minute: one timer per silence
// period at most, not one per reply.
TEST_F(SilenceWatchTest, FastRepliesArmNoTimerPerReply) {
    watch.start(connectedAt);
    for (int i = 0; i < 6000; ++i) {
        loop.advance(10ms, 10ms);
        watch.heard(connectedAt + i * 10ms);
    }
    EXPECT_TRUE(told.empty());
    std::printf("timers armed for 6000 replies in 60 s: %d\n", loop.armed);
    EXPECT_LE(loop.armed, 8);
}

TEST(SilenceCause, InTheJournalsWords) {
    EXPECT_EQ(silenceCause(10s), "no reply for 10 s");
    EXPECT_EQ(silenceCause(1500ms), "no reply for 1500 ms");
}

}  // namespace
}  // namespace tarnlink
