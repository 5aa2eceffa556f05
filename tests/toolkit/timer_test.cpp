// The toolkit timer: changes run on the GUI thread once their delay has
// passed, in due order; a cancelled one never runs, even when it was due in
// the pass that cancelled it; the real loop sleeps in a timed wait for them
// instead of spinning.
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cpu_seconds.h"
#include "fixture.h"

namespace tktest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the GUI side until pred holds or the bound passes.
template <class Pred>
bool pumpUntil(tk::App& app, Pred pred, std::chrono::milliseconds bound = 5s) {
    const auto end = Clock::now() + bound;
    while (!pred()) {
        if (Clock::now() > end) return false;
        app.runPosted();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST_F(ToolkitTest, TimersRunInDueOrderAndNotBeforeTheirTime) {
    std::vector<int> seen;
    const auto start = Clock::now();
    std::vector<Clock::duration> at(4);
    auto record = [&](int n) {
        return [&, n] {
            seen.push_back(n);
            at[n] = Clock::now() - start;
        };
    };
    app->postAfter(120ms, record(2));
    app->postAfter(40ms, record(0));
    app->postAfter(120ms, record(3));  // same delay: after the one posted first
    app->postAfter(80ms, record(1));

    ASSERT_TRUE(app->nextTimerDue().has_value());
    EXPECT_GE(*app->nextTimerDue(), start + 40ms);
    ASSERT_TRUE(pumpUntil(*app, [&] { return seen.size() == 4; }));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_GE(at[0], 40ms);
    EXPECT_GE(at[1], 80ms);
    EXPECT_GE(at[2], 120ms);
    EXPECT_FALSE(app->nextTimerDue().has_value());
}

TEST_F(ToolkitTest, ACancelledTimerNeverRuns) {
    std::vector<int> seen;
    const auto a = app->postAfter(30ms, [&] { seen.push_back(1); });
    app->postAfter(60ms, [&] { seen.push_back(2); });
    app->cancelTimer(a);
    app->cancelTimer(a);      // twice: ignored
    app->cancelTimer(12345);  // unknown: ignored
    ASSERT_TRUE(pumpUntil(*app, [&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<int>{2});
    EXPECT_EQ(app->postAfter(1ms, nullptr), 0u);  // an empty change is dropped
    EXPECT_FALSE(app->nextTimerDue().has_value());
}

// Timers due in the same pass of the loop: one cancelled by a change posted
// before them, or by an earlier timer of that pass, never runs.
TEST_F(ToolkitTest, ATimerCancelledWithinTheBatchBeingRunNeverRuns) {
    std::vector<int> seen;
    tk::App::TimerId second = 0, third = 0;
    app->postAfter(1ms, [&] {
        seen.push_back(1);
        app->cancelTimer(second);
    });
    second = app->postAfter(1ms, [&] { seen.push_back(2); });
    third = app->postAfter(1ms, [&] { seen.push_back(3); });
    app->post([&] { app->cancelTimer(third); });
    const auto allDue = Clock::now() + 2ms;
    while (Clock::now() < allDue) std::this_thread::sleep_for(1ms);

    EXPECT_EQ(app->runPosted(), 2u) << "the change and the first timer";
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_FALSE(app->nextTimerDue().has_value());
}

TEST_F(ToolkitTest, TimersPostedFromOtherThreadsRunOnTheGuiThread) {
    const auto gui = std::this_thread::get_id();
    int ran = 0;
    bool offThread = false;
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&] {
            app->postAfter(10ms, [&] {
                if (std::this_thread::get_id() != gui) offThread = true;
                ++ran;
            });
        });
    for (auto& t : posters) t.join();
    ASSERT_TRUE(pumpUntil(*app, [&] { return ran == 4; }));
    EXPECT_FALSE(offThread);
}

// The real loop wakes for a timer with nothing else happening, and sleeps
// until then rather than polling.
TEST_F(ToolkitTest, TheLoopSleepsUntilATimerIsDue) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    win->setContent(std::make_shared<tk::TextGrid>("timer"));
    double cpuAtFirst = 0, cpuAtSecond = 0;
    Clock::time_point first, second;
    const auto start = Clock::now();
    // The first timer lets the window's first frames pass; the wait between
    // the two is pure sleep.
    app->postAfter(400ms, [&] {
        first = Clock::now();
        cpuAtFirst = cpuSeconds();
        app->postAfter(600ms, [&] {
            second = Clock::now();
            cpuAtSecond = cpuSeconds();
            app->quit();
        });
    });
    ASSERT_TRUE(app->run());
    EXPECT_GE(first - start, 400ms);
    EXPECT_GE(second - first, 600ms);
    EXPECT_LT(second - first, 5s);
    // A spinning loop would burn the whole 600 ms.
    EXPECT_LT(cpuAtSecond - cpuAtFirst, 0.2) << "CPU while waiting for a timer";
}

}  // namespace
}  // namespace tktest
