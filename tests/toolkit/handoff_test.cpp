// The hand-off from worker threads: changes posted from many threads are
// applied on the GUI thread, all of them, in the order they were posted.
#include <chrono>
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

}  // namespace
}  // namespace tktest
