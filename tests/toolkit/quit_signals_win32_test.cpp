// Ctrl+C on the program's console reaches the sleeping loop through the
// hand-off and ends it as a close does (the console's control handler).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "fixture.h"

namespace tktest {
namespace {

TEST_F(ToolkitTest, CtrlCOnTheConsoleWakesTheSleepingLoopAndEndsItAsAClose) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    // A console of our own, so that the event reaches this process alone.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    win->setContent(std::make_shared<tk::TextGrid>("Ctrl+C"));
    app->quitOnSignals({SIGINT});
    Clock::time_point raised;
    std::atomic<bool> ran{false};
    std::thread raiser([&] {
        const auto end = Clock::now() + 10s;
        while (app->framesRendered() == 0 && Clock::now() < end) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(300ms);  // past the first frames: the loop asleep
        raised = Clock::now();
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        // A loop that slept through it is ended here, so the test fails
        // rather than hangs.
        const auto bound = Clock::now() + 10s;
        while (!ran && Clock::now() < bound) std::this_thread::sleep_for(10ms);
        if (!ran) app->quit();
    });
    const bool closed = app->run();
    ran = true;
    const auto ended = Clock::now();
    raiser.join();
    EXPECT_TRUE(closed);
    EXPECT_GT(app->framesRendered(), 0u);
    EXPECT_LT(ended - raised, 5s) << "the loop slept through Ctrl+C";
}

}  // namespace
}  // namespace tktest
