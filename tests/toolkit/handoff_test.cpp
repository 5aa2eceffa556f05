// The hand-off from worker threads: changes posted from many threads are
// applied on the GUI thread, all of them, in the order they were posted; a
// signal reaches the sleeping loop the same way.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "fixture.h"

namespace tktest {
namespace {

TEST_F(ToolkitTest, ChangesFromManyThreadsRunInPostingOrderOnTheGuiThread) {
    constexpr int THREADS = 4, EACH = 500;
    std::mutex order;  // makes "posting order" observable: number and post together
    int next = 0;
    std::vector<int> applied;
    bool offThread = false;
    const auto gui = std::this_thread::get_id();

    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < EACH; ++i) {
                std::lock_guard lock(order);
                const int n = next++;
                app->post([&, n] {
                    if (std::this_thread::get_id() != gui) offThread = true;
                    applied.push_back(n);
                });
            }
        });
    // The GUI thread keeps applying while the workers post.
    std::size_t ran = 0;
    while (ran < THREADS * EACH) {
        ran += app->runPosted();
        std::this_thread::yield();
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(app->runPosted(), 0u);

    ASSERT_EQ(applied.size(), static_cast<std::size_t>(THREADS * EACH));
    for (int i = 0; i < THREADS * EACH; ++i) ASSERT_EQ(applied[i], i);
    EXPECT_FALSE(offThread);
}

TEST_F(ToolkitTest, FrameAppliesQueuedChangesBeforeDrawing) {
    auto grid = std::make_shared<tk::TextGrid>("old");
    win->setContent(grid);
    std::thread([&] { app->post([&] { grid->setText("new, and longer"); }); }).join();
    const auto before = app->framesRendered();
    app->frame();
    EXPECT_EQ(grid->text(), "new, and longer");
    EXPECT_EQ(app->framesRendered(), before + 1);
    // The window was sized for the new text in that same frame.
    EXPECT_GE(win->size().x, grid->minSize().x);
}

TEST_F(ToolkitTest, AChangePostedByAChangeWaitsForTheNextPass) {
    std::vector<int> seen;
    app->post([&] {
        seen.push_back(1);
        app->post([&] { seen.push_back(3); });
    });
    app->post([&] { seen.push_back(2); });
    EXPECT_EQ(app->runPosted(), 2u);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(app->runPosted(), 1u);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    app->post(nullptr);  // an empty change is dropped
    EXPECT_EQ(app->runPosted(), 0u);
}

TEST_F(ToolkitTest, QuitFromAnotherThreadBeforeRunMakesRunReturnAtOnce) {
    std::thread([&] { app->quit(); }).join();
    EXPECT_TRUE(app->run());
    EXPECT_EQ(app->framesRendered(), 0u);
}

// The handler only writes to a pipe; the App's own thread reads it and calls
// quit(), which wakes the loop asleep with nothing due.
TEST_F(ToolkitTest, ASignalWakesTheSleepingLoopAndEndsItAsAClose) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    win->setContent(std::make_shared<tk::TextGrid>("signal"));
    app->quitOnSignals({SIGUSR1});
    Clock::time_point raised;
    std::thread raiser([&] {
        const auto end = Clock::now() + 10s;
        while (app->framesRendered() == 0 && Clock::now() < end) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(300ms);  // past the first frames: the loop asleep
        raised = Clock::now();
        kill(getpid(), SIGUSR1);
    });
    const bool closed = app->run();
    const auto ended = Clock::now();
    raiser.join();
    EXPECT_TRUE(closed);
    EXPECT_GT(app->framesRendered(), 0u);
    EXPECT_LT(ended - raised, 5s) << "the loop slept through the signal";
}

}  // namespace
}  // namespace tktest
